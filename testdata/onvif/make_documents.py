#!/usr/bin/env python3
"""Writes ONVIF analytics metadata documents with xml.etree, one per file, into the folder given:
the cases the set_onvif_properties element is checked with."""
import os
import sys
import xml.etree.ElementTree as ET

TT = "http://www.onvif.org/ver10/schema"
ET.register_namespace("tt", TT)


def q(name):
    return "{%s}%s" % (TT, name)


def stream():
    root = ET.Element(q("MetadataStream"))
    return root, ET.SubElement(root, q("VideoAnalytics"))


def prop(parent, kind, name, text):
    element = ET.SubElement(parent, q("Property"), {"Type": kind, "Name": name})
    element.text = text
    return element


def properties(parent):
    return ET.SubElement(ET.SubElement(parent, q("Extension")), q("Properties"))


def write(folder, name, root):
    ET.ElementTree(root).write(os.path.join(folder, name), encoding="utf-8", xml_declaration=True)


def main(folder):
    # Two objects with a speed each, a frame alarm written "true" (only "True" is true), and an
    # element nobody expects inside the frame, with content that must not be read.
    root, analytics = stream()
    frame = ET.SubElement(analytics, q("Frame"), {"UtcTime": "2024-05-01T12:00:00Z"})
    ET.SubElement(ET.SubElement(frame, q("Transformation")), q("Property"), {"Type": "String", "Name": "Hidden"})
    for identity, speed in (("7", "1.5"), ("9", " 2.25xyz")):
        obj = ET.SubElement(frame, q("Object"), {"ObjectId": identity})
        prop(properties(obj), "Double", "Speed", speed)
    frame_properties = properties(frame)
    prop(frame_properties, "Bool", "Alarm", "true")
    prop(frame_properties, "Bool", "Siren", "True")
    prop(frame_properties, "Int32", "Count", " 4294967301 ")
    prop(frame_properties, "Int64", "Big", "-9000000000")
    prop(frame_properties, "Int64", "Half", "12 13")
    prop(frame_properties, "UTCTime", "When", "133590816000000000")
    prop(frame_properties, "String", "Label", "gate")
    prop(frame_properties, "", "Plain", "text")
    prop(frame_properties, "ByteArray", "Blob", "AQID")
    prop(frame_properties, "Float", "Ignored", "1")
    prop(frame_properties, "Double", "Bad", "not a number")
    prop(frame_properties, "Double", "Huge", "1e999")
    write(folder, "objects.xml", root)

    # No frames at all.
    root, analytics = stream()
    write(folder, "empty.xml", root)

    # Cut off inside the second object: the first object and its property stay.
    root, analytics = stream()
    frame = ET.SubElement(analytics, q("Frame"))
    for identity in ("3", "4"):
        obj = ET.SubElement(frame, q("Object"), {"ObjectId": identity})
        prop(properties(obj), "String", "Class", "car" + identity)
    text = ET.tostring(root, encoding="unicode")
    cut = text.index("car4") - 30
    with open(os.path.join(folder, "cut.xml"), "w", encoding="utf-8") as out:
        out.write(text[:cut])

    # Hostile: an external entity naming a local file, and an expansion bomb.
    secret = os.path.join(folder, "secret.txt")
    with open(secret, "w", encoding="utf-8") as out:
        out.write("the secret")
    body = ('<tt:MetadataStream xmlns:tt="%s"><tt:VideoAnalytics><tt:Frame><tt:Extension><tt:Properties>'
            '<tt:Property Type="String" Name="Leak">&e;</tt:Property></tt:Properties></tt:Extension>'
            "</tt:Frame></tt:VideoAnalytics></tt:MetadataStream>") % TT
    with open(os.path.join(folder, "entity.xml"), "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0"?><!DOCTYPE tt:MetadataStream [<!ENTITY e SYSTEM "file://%s">]>%s'
                  % (secret, body))
    laughs = "".join('<!ENTITY l%d "%s">' % (i, "&l%d;" % (i - 1) * 10) for i in range(1, 10))
    with open(os.path.join(folder, "bomb.xml"), "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0"?><!DOCTYPE tt:MetadataStream [<!ENTITY l0 "ha">%s]>%s'
                  % (laughs, body.replace("&e;", "&l9;")))


if __name__ == "__main__":
    main(sys.argv[1])
