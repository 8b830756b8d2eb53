#!/usr/bin/env python3
"""Builds the byte form of a stored record with python's struct, independently of the C++ code.

  recordfmt.py JSON    prints the record's bytes in hex

JSON: {"begin": ticks, "end": ticks, "meta": n, "data": hex}
      {"begin": ..., "end": ..., "meta": n, "subs": [plain records]}   a record of sub-records
      {"begin": ..., "end": ..., "meta": n, "cipher": hex, "clear": hex}
                                      the partial encrypted form: length word, cipher, clear tail

Header (32 bytes, little-endian): u64 begin, u64 end, u64 meta data, u32 data size, u16 sub-record
count, u8 padding length (always 0: the alignment is 1), u8 reserved 0; then the data.
"""
import json
import struct
import sys


def record(begin, end, meta, data, count=0):
    return struct.pack("<QQQIHBB", begin, end, meta, len(data), count, 0, 0) + data


def build(spec):
    if "subs" in spec:
        data = b"".join(build(sub) for sub in spec["subs"])
        return record(spec["begin"], spec["end"], spec["meta"], data, len(spec["subs"]))
    if "cipher" in spec:
        cipher = bytes.fromhex(spec["cipher"])
        data = struct.pack("<i", len(cipher)) + cipher + bytes.fromhex(spec["clear"])
        return record(spec["begin"], spec["end"], spec["meta"], data)
    return record(spec["begin"], spec["end"], spec["meta"], bytes.fromhex(spec["data"]))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    print(build(json.loads(sys.argv[1])).hex())
