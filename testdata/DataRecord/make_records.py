#!/usr/bin/env python3
"""Writes reference data records of the metadata search protocol into the folder given as argument.

Each record is laid out from the record tables with Python's struct and math modules alone
(network byte order), so the tests compare the library's encoder and decoder against bytes it did
not produce. NAME.bin holds a record, NAME.chunk its HTTP chunk, NAME.txt a property-name list.
The packets inside the bodies come from the generic byte data reference script.
"""
import math
import os
import struct
import sys

# Leave no bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GenericByteData"))
import make_packets  # noqa: E402

T1 = make_packets.T1
T2 = make_packets.T2

BOOLEAN, BYTE_ARRAY, DOUBLE, INT32, INT64, STRING, UTC_TIME = range(7)
ERROR, EVENT, SEARCH, MEDIA, LIVE_STATUS = range(5)


def double_value(value):
    if math.isnan(value):
        return struct.pack(">BiQ", 1, 0, 0)
    if math.isinf(value):
        return struct.pack(">BiQ", 2 if value < 0 else 3, 0, 0)
    fraction, exponent = math.frexp(value)
    return struct.pack(">Biq", 4, exponent, int(fraction * 2**63))


def value_bytes(kind, value):
    if kind == BOOLEAN:
        return struct.pack(">B", 1 if value else 0)
    if kind in (BYTE_ARRAY, STRING):
        return struct.pack(">I", len(value)) + value
    if kind == DOUBLE:
        return double_value(value)
    if kind == INT32:
        return struct.pack(">i", value)
    return struct.pack(">q", value)  # 64-bit integer and UTC time


def entry(kind, name, value):
    return struct.pack(">BH", kind, len(name)) + name + value_bytes(kind, value)


def head(record_type, entries):
    return struct.pack(">BH", record_type, len(entries)) + b"".join(entries)


def sorted_entries(properties):
    """Entries in the encoder's order: names ascending byte by byte."""
    return [entry(kind, name, value) for name, (kind, value) in sorted(properties.items())]


def body(data):
    return struct.pack(">Q", len(data)) + data


def chunk(record):
    return b"%x\r\n" % len(record) + record + b"\r\n"


# One property of every type, as the tests build them.
ALL_PROPERTIES = {
    b"Has_Motion": (BOOLEAN, True),
    b"Blob": (BYTE_ARRAY, b"\x00\x01\xff"),
    b"Level": (DOUBLE, 0.25),
    b"Count": (INT32, -5),
    b"Big": (INT64, -(2**40)),
    b"Name": (STRING, "Kamera \u00e9".encode("utf-8")),
    b"Time": (UTC_TIME, T1),
}
EVENT_TEXT = b'<event id="7"/>'
SEARCH_TEXT = b"found in camera 3"
SEARCH_DATA = b"\x01\x02\x03\x04\x05"
REPORT = (b'<?xml version="1.0" encoding="UTF-8"?><livepackage><status><statustime>1700000000123</statustime>'
          b'<statusitem id="1" value="1"/><statusitem id="100" value="0"/></status></livepackage>')
# The doubles the encoder writes: class, exponent and mantissa from frexp.
DOUBLES = {
    "nan": math.nan,
    "positive_infinity": math.inf,
    "negative_infinity": -math.inf,
    "zero": 0.0,
    "one": 1.0,
    "smallest_subnormal": 5e-324,
    "subnormal": 2.5e-310,
    "negative": -1234.5678,
    "largest": 1.7976931348623157e308,
    "third": 1.0 / 3.0,
}
# Records that only the decoder meets, each with what it must give.
DECODER_ONLY = {
    "type5": head(5, [entry(BOOLEAN, b"b", True)]),
    "duplicate_name": head(MEDIA, [entry(INT32, b"Count", 1), entry(INT32, b"Count", 2)]) + body(b""),
    "boolean_two": head(MEDIA, [struct.pack(">BH", BOOLEAN, 1) + b"b\x02"]) + body(b""),
    "property_type7": head(MEDIA, [struct.pack(">BH", 7, 1) + b"x"]) + body(b""),
    "error": struct.pack(">BI", ERROR, 25) + b"Search failed : disk gone",
    "event_audio_packet": head(EVENT, []) + body(make_packets.audio()),
    "event_not_packet": head(EVENT, []) + body(b"abc"),
    "media_not_packet": head(MEDIA, []) + body(b"\x00\x01\x02\x03"),
    "trailing_bytes": head(MEDIA, []) + body(b"") + b"XYZ",
    # Lengths far beyond the bytes that follow them.
    "huge_body": head(MEDIA, []) + struct.pack(">Q", 2**64 - 1) + b"abcd",
    "huge_media_body": head(MEDIA, []) + struct.pack(">Q", 2**40) + make_packets.audio(),
    "huge_array": head(MEDIA, [struct.pack(">BHBI", BYTE_ARRAY, 1, ord("a"), 2**32 - 1) + b"abc"]),
    "huge_string": head(MEDIA, [struct.pack(">BHBI", STRING, 1, ord("a"), 2**31) + b"abc"]),
    "huge_name": head(MEDIA, [struct.pack(">BH", BOOLEAN, 0xFFFF) + b"a"]),
    "huge_count": struct.pack(">BH", MEDIA, 0xFFFF) + entry(BOOLEAN, b"b", True),
    "huge_search_text": head(SEARCH, []) + struct.pack(">qqI", T1, T2, 2**32 - 1) + b"abc",
    "huge_report": head(LIVE_STATUS, []) + struct.pack(">Q", 2**63) + b"<livepackage/>",
    "huge_error": struct.pack(">BI", ERROR, 2**32 - 1) + b"abc",
    "search_time_too_large": head(SEARCH, []) + struct.pack(">qqI", 2**63 - 1, T2, 0) + body(b""),
    "report_not_xml": head(LIVE_STATUS, []) + body(b"not a report"),
}
# Double classes the encoder never writes, and finite values beyond what a double holds.
DECODED_DOUBLES = {
    "class0": struct.pack(">BiQ", 0, 0, 0),
    "class5": struct.pack(">BiQ", 5, 7, 12345),
    "class255": struct.pack(">BiQ", 255, 0, 0),
    "minus_eight": struct.pack(">Biq", 4, 3, -(2**63)),
    "overflow": struct.pack(">Biq", 4, 5000, 2**62),
    "underflow": struct.pack(">Biq", 4, -5000, 2**62),
}


def main():
    folder = sys.argv[1]
    files = {}
    media = make_packets.audio(payload=bytes(range(58)))
    assert len(media) == 100
    files["media_100.bin"] = head(MEDIA, []) + body(media)
    files["media_100.chunk"] = chunk(files["media_100.bin"])
    for name, value in DOUBLES.items():
        files["double_%s.bin" % name] = head(MEDIA, [entry(DOUBLE, b"Level", value)]) + body(b"")
    for name, value in DECODED_DOUBLES.items():
        files["decoded_double_%s.bin" % name] = head(MEDIA, [struct.pack(">BH", DOUBLE, 5) + b"Level" + value]) + \
            body(b"")
    files["has_motion.bin"] = head(MEDIA, [entry(BOOLEAN, b"Has_Motion", True)]) + body(b"")
    error = struct.pack(">BI", ERROR, 5) + b"x : y"
    files["error_x_y.chunk"] = chunk(error)

    entries = sorted_entries(ALL_PROPERTIES)
    files["event.bin"] = head(EVENT, entries) + body(make_packets.metadata(payload=EVENT_TEXT))
    files["event_empty.bin"] = head(EVENT, []) + body(b"")
    files["search.bin"] = head(SEARCH, entries) + struct.pack(">qqI", T1, T2, len(SEARCH_TEXT)) + SEARCH_TEXT + \
        body(SEARCH_DATA)
    files["search_empty.bin"] = head(SEARCH, []) + struct.pack(">qqI", 0, 0, 0) + body(b"")
    files["media.bin"] = head(MEDIA, entries) + body(make_packets.audio())
    files["media_empty.bin"] = head(MEDIA, []) + body(b"")
    files["live_status.bin"] = head(LIVE_STATUS, []) + body(REPORT)
    files["live_status.chunk"] = chunk(files["live_status.bin"])
    for name, record in DECODER_ONLY.items():
        files["decoder_%s.bin" % name] = record

    files["names_empty.txt"] = b"."
    files["names_all.txt"] = b"".join(name + b";" for name in sorted(ALL_PROPERTIES))
    files["names_bytewise.txt"] = b"".join(
        name + b";" for name in sorted([b"b", b"a", b"Z", "\u00e9".encode("utf-8"), b"", b"a b", b"\x7f"]))

    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
