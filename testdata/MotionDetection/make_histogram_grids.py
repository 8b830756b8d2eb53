#!/usr/bin/env python3
"""Writes serialised motion histogram grids into the folder given as argument, with cases.txt
naming what reading each one must give.

Headers and cell records are packed with Python's struct module, so the reader is checked
against an encoder it did not write. A line of cases.txt is tab-separated: the file name (NAME.uhm),
then "ok" or the reader's error message.
"""
import os
import struct
import sys

TOO_MANY = "Cannot deserialize invalid grid data. Histogram with too many bins"
RUNNING_OUT = "Cannot deserialize invalid grid data. Running out of data"
SIZE = "Cannot deserialize invalid grid data. Parsed size does not match"
ENTRY = {1: "B", 2: "H", 4: "I"}


def grid(columns, rows, encoding, records, total=None, luma=255, width=16, height=8, extra=b""):
    """records: the entries of all cells, flat; total defaults to the true length."""
    body = struct.pack("<%d%s" % (len(records), ENTRY[encoding]), *records) + extra
    length = 32 + len(body) if total is None else total
    return b"0uhm" + struct.pack("<7I", length, columns, rows, luma, encoding, width, height) + body


def main():
    folder = sys.argv[1]
    cases = {
        # Two cells: differences up to 3 (five pixels, four of them at 1 or more), and none.
        "one_byte": (grid(2, 1, 1, [3, 4, 2, 1, 0]), "ok"),
        "two_byte": (grid(1, 2, 2, [2, 300, 7, 0], luma=219), "ok"),
        "four_byte": (grid(1, 1, 4, [1, 70000]), "ok"),
        # A one-byte record cannot pass 256 entries: 255 and its 255 counts.
        "one_byte_full": (grid(1, 1, 1, [255] + [1] * 255), "ok"),
        "too_many_bins": (grid(2, 1, 2, [256] + [1] * 256 + [0]), TOO_MANY),
        # More entries than the room of every cell's 256.
        "beyond_the_room": (grid(1, 1, 2, [256] + [1] * 256), SIZE),
        "too_many_bins_four": (grid(2, 1, 4, [0, 300, 1]), TOO_MANY),
        "last_cell_short": (grid(2, 1, 1, [0, 3, 1, 1]), RUNNING_OUT),
        "spare_entries": (grid(2, 1, 1, [0, 0, 9]), SIZE),
        "half_entry_left": (grid(1, 1, 2, [0], extra=b"\x01"), SIZE),
        "total_below_header": (grid(1, 1, 1, [0], total=16), SIZE),
        "total_beyond_bytes": (grid(1, 1, 1, [0], total=4096), SIZE),
        # Cells that the bytes cannot hold even at one entry each: refused before the storage
        # of 65535 x 65535 x 256 entries is sized.
        "oversized_header": (grid(65535, 65535, 1, [0, 0, 0]), SIZE),
        "oversized_four_byte": (grid(1 << 20, 1 << 12, 4, [0] * 8), SIZE),
    }
    with open(os.path.join(folder, "cases.txt"), "w") as listing:
        for name, (data, outcome) in cases.items():
            open(os.path.join(folder, name + ".uhm"), "wb").write(data)
            listing.write("%s.uhm\t%s\n" % (name, outcome))


if __name__ == "__main__":
    main()
