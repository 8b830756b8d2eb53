#!/usr/bin/env python3
"""Writes provider "is" toolkit configurations with xml.etree.ElementTree, one file per case
(<case>.xml) into the directory given as the only argument, for the configuration tests of the
image-server source toolkit. Every case starts from the smallest valid configuration (server
URI, device id, basic authorization over HTTP) and changes one thing."""
import sys
import uuid
import xml.etree.ElementTree as ET
from pathlib import Path


def base(uri="http://cam.example", device="camera-1"):
    toolkit = ET.Element("toolkit", type="source")
    ET.SubElement(toolkit, "provider").text = "is"
    config = ET.SubElement(toolkit, "config")
    ET.SubElement(config, "server_uri").text = uri
    ET.SubElement(config, "device_id").text = device
    auth = ET.SubElement(config, "authorization", method="basic")
    ET.SubElement(auth, "user_name").text = "viewer"
    ET.SubElement(auth, "password").text = "secret"
    ET.SubElement(auth, "protocol").text = "HTTP"
    return toolkit, config


def element(config, name, text=None, **attributes):
    node = ET.SubElement(config, name, **attributes)
    node.text = text
    return node


def attributes(config, *children):
    node = ET.SubElement(config, "video_stream_attributes")
    for name, text in children:
        ET.SubElement(node, name).text = text


cases = {}
cases["defaults"] = base()[0]
cases["port_http"] = base("http://cam.example")[0]
cases["port_https"] = base("https://cam.example")[0]
cases["port_explicit"] = base("https://cam.example:8443")[0]
t, c = base()
element(c, "compression_rate")
cases["compression_empty"] = t
t, c = base()
element(c, "compression_rate", "abc")
cases["compression_abc"] = t
t, c = base()
element(c, "compression_rate", " 5")
cases["compression_blank"] = t
t, c = base()
element(c, "compression_rate", "-7", update_key="rate")
element(c, "maximum_queue_size", "18446744073709551615")
cases["numbers"] = t
for name, text in (("audio", "audio"), ("metadata", "MetaData"), ("other", "video2")):
    t, c = base()
    element(c, "media_type", text)
    cases["media_" + name] = t
t, c = base()
element(c, "sendinitialimage", "Yes")
cases["initial_Yes"] = t
t, c = base()
element(c, "sendinitialimage", "no")
cases["initial_no"] = t
t, c = base()
c.find("server_uri").set("multicast", "TRUE")
cases["multicast_TRUE"] = t
t, c = base()
c.find("server_uri").set("ssrc", "4000000000")
cases["ssrc_alone"] = t
t, c = base()
c.find("server_uri").set("multicast", "true")
element(c, "privacy_mask", "  grid;1  ", version="3")
cases["multicast"] = t
t, c = base()
attributes(c, ("frameraterelative", "5"), ("framerateabsolute", "7"))
cases["rate_relative_absolute"] = t
t, c = base()
attributes(c, ("frameraterelative", "5"), ("framerate", "low"))
cases["rate_relative_framerate"] = t
t, c = base()
attributes(c, ("framerateabsolute", "   "))
cases["rate_blank"] = t
t, c = base()
attributes(c, ("framerateabsolute", "2a"))
cases["rate_letter"] = t
t, c = base()
attributes(c, ("framerate", "fast"))
cases["rate_word"] = t
t, c = base()
attributes(c, ("motiononly", " yes "), ("framerate", "low"))
c.find("video_stream_attributes/framerate").set("update_key", "fps")
c.find("video_stream_attributes/motiononly").set("update_key", "motion")
cases["attributes"] = t
t, c = base()
restriction = element(c, "timerestriction")
ET.SubElement(restriction, "starttime").text = "2024-05-04T10:00:00Z"
ET.SubElement(restriction, "endtime").text = "2024-05-04T09:00:00Z"
cases["restriction_reversed"] = t
t, c = base()
restriction = element(c, "timerestriction")
ET.SubElement(restriction, "starttime").text = "2024-05-04T10:00:00Z"
cases["restriction_no_end"] = t
t, c = base()
restriction = element(c, "timerestriction")
ET.SubElement(restriction, "starttime").text = "yesterday"
ET.SubElement(restriction, "endtime").text = "2024-05-04T09:00:00Z"
cases["restriction_bad"] = t
t, c = base(device=str(uuid.UUID("6f9619ff-8b86-d011-b42d-00c04fc964ff")).upper())
c.find("device_id").set("stream_id", "2")
c.find("device_id").set("track_id", "audio 1")
c.remove(c.find("authorization"))
auth = ET.SubElement(c, "authorization", method="token")
ET.SubElement(auth, "token", update_key="tok").text = "t0k&n"
cases["token"] = t
t, c = base()
c.remove(c.find("device_id"))
cases["no_device"] = t
t, c = base()
c.remove(c.find("authorization"))
cases["no_authorization"] = t
t, c = base()
c.remove(c.find("server_uri"))
cases["no_uri"] = t
t, c = base("ftp://cam.example")
cases["uri_scheme"] = t

out = Path(sys.argv[1])
for name, tree in cases.items():
    ET.ElementTree(tree).write(out / (name + ".xml"), encoding="UTF-8", xml_declaration=True)
