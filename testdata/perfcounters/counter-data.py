#!/usr/bin/env python3
"""Prints, in hex, the answer of a performance-counter query in the layout the counter layer
documents (src/Platform/PerfCounters/PerfQuery.h), packed by struct from a JSON description, so
the layer's answers and the parsers of answers are checked against an encoder they did not write:

    counter-data.py '{"time": [TICKS, TIME100NS, FREQUENCY], "systemtime": [8 numbers],
                      "count": N (optional, the block count to write; default the blocks given),
                      "blocks": [BLOCK, ...]}'

A BLOCK is {"status": S, "type": T, "counters": [ids] (type 6 only),
"instances": [[id, "name", [values]], ...]}; type 4 has one value per instance, type 6 one per
listed counter; any other type is the header alone. For damaged answers, "size" in a block, a
fourth element of an instance, overrides the size written, and "instance_count" the number of
instances."""
import json
import struct
import sys


def pad(data):
    return data + b"\0" * (-len(data) % 8)


def instances(block):
    body = b""
    for instance in block["instances"]:
        number, name, values = instance[:3]
        head_and_name = pad(struct.pack("<II", 0, number) + name.encode("utf-16-le") + b"\0\0")
        size = instance[3] if len(instance) > 3 else len(head_and_name)
        item = struct.pack("<I", size) + head_and_name[4:]
        for value in values:
            item += struct.pack("<IIQ", 8, 16, value)
        body += item
    count = block.get("instance_count", len(block["instances"]))
    return struct.pack("<II", 8 + len(body), count) + body


def block_bytes(block):
    body = b""
    if block["type"] == 6:
        ids = block["counters"]
        listed = pad(struct.pack("<II", 0, len(ids)) + struct.pack("<%dI" % len(ids), *ids))
        body = struct.pack("<I", len(listed)) + listed[4:] + instances(block)
    elif block["type"] == 4:
        body = instances(block)
    size = block.get("size", 16 + len(body))
    return struct.pack("<IIII", block["status"], block["type"], size, 0) + body


def main():
    description = json.loads(sys.argv[1])
    blocks = b"".join(block_bytes(b) for b in description["blocks"])
    count = description.get("count", len(description["blocks"]))
    ticks, time100ns, frequency = description["time"]
    header = struct.pack("<IIqqq8H", 48 + len(blocks), count, ticks, time100ns, frequency, *description["systemtime"])
    print((header + blocks).hex())


main()
