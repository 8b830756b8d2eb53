#!/usr/bin/env python3
"""Writes a small zone file and damaged copies of it into a folder, for the zone file reader's
tests:

    damaged-zones.py FOLDER

FOLDER/good is a sound version 2 file: +00:30 until 1920, then +02:00 with daylight time +03:00
from the second Sunday of April to the last Sunday of September at 03:00 (transitions for 2031
and 2032, the footer's rule after them). FOLDER/damaged/ holds copies cut short at every length,
with each count of either header changed (by one either way, to zero, to the largest values),
and with single fields broken: an index past the types or the abbreviations, an abbreviation
without its end, transitions out of order, a daylight flag or offset out of range, a wrong magic
or version, and footers that are no rule. Every one of them is damaged.
"""

import os
import struct
import sys

TYPES = [(1800, 0, 0), (7200, 0, 4), (10800, 1, 8)]  # offset, daylight, abbreviation index
CHARACTERS = b"LMT\x00+02\x00+03\x00"
TIMES = [-1577923200, 1933808400, 1948320000, 1965258000, 1979769600]
INDEXES = [1, 2, 1, 2, 1]
FOOTER = b"<+02>-2<+03>,M4.2.0/3,M9.5.0/3"


def header(counts, version=b"2"):
    return b"TZif" + version + bytes(15) + struct.pack(">6l", *counts)


def block(time_format):
    data = b"".join(struct.pack(">" + time_format, t) for t in TIMES)
    data += bytes(INDEXES)
    data += b"".join(struct.pack(">lBB", *t) for t in TYPES)
    data += CHARACTERS
    data += bytes(len(TYPES)) + bytes(len(TYPES))  # standard/wall and UT/local indicators
    return data


def zone_file(footer=FOOTER):
    counts = [len(TYPES), len(TYPES), 0, len(TIMES), len(TYPES), len(CHARACTERS)]
    first = header(counts) + block("l")
    return first, first + header(counts) + block("q") + b"\n" + footer + b"\n"


def main():
    folder = sys.argv[1]
    damaged = os.path.join(folder, "damaged")
    os.makedirs(damaged, exist_ok=True)
    first, good = zone_file()
    with open(os.path.join(folder, "good"), "wb") as out:
        out.write(good)

    files = {}
    for length in range(len(good)):
        files[f"cut-{length}"] = good[:length]
    for start, name in ((0, "first"), (len(first), "second")):
        for field in range(6):
            at = start + 20 + 4 * field
            (count,) = struct.unpack(">L", good[at:at + 4])
            for value in {count + 1, (count - 1) % 2**32, 0, 0x7FFFFFFF, 0xFFFFFFFF} - {count}:
                files[f"count-{name}-{field}-{value}"] = good[:at] + struct.pack(">L", value) + good[at + 4:]

    second = len(first) + 44
    indexes = second + 8 * len(TIMES)
    types = indexes + len(TIMES)
    characters = types + 6 * len(TYPES)

    def changed(at, new):
        return good[:at] + new + good[at + len(new):]

    files["type-index"] = changed(indexes + 1, bytes([len(TYPES)]))
    files["abbreviation-index"] = changed(types + 5, bytes([len(CHARACTERS)]))
    files["abbreviation-end"] = changed(characters + len(CHARACTERS) - 1, b"X")
    files["order"] = changed(second + 8, struct.pack(">q", TIMES[0]))
    files["daylight-flag"] = changed(types + 6 + 4, b"\x02")
    files["offset-low"] = changed(types, struct.pack(">l", -2**31))
    files["offset-high"] = changed(types, struct.pack(">l", 100000))
    files["magic"] = b"TZiF" + good[4:]
    files["version"] = good[:4] + b"1" + good[5:]
    files["footer-newline"] = good[:-1] + b"X"
    for name, footer in (("no-end", b"<+02>-2<+03>,M4.2.0/3"), ("month", b"<+02>-2<+03>,M13.2.0/3,M9.5.0/3"),
                         ("no-offset", b"XYZ"), ("hour", b"<+02>-2<+03>,M4.2.0/168,M9.5.0/3"),
                         ("trailing", b"<+02>-2<+03>,M4.2.0/3,M9.5.0/3,"), ("name", b"<>-2")):
        files[f"footer-{name}"] = zone_file(footer)[1]
    for name, data in files.items():
        with open(os.path.join(damaged, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
