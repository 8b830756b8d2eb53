#!/usr/bin/env python3
"""Writes serialised motion level grids into the folder given as argument, with cases.txt
naming what reading each one must give.

Headers and cells are packed with Python's struct module and compressed forms made by its zlib
module, so the reader is checked against an encoder it did not write. Each file is NAME.ulm
(plain) or NAME.zlm (compressed); where both exist they must read alike. A line of cases.txt is
tab-separated: the file name, then either "ok", columns, rows, image width, image height, the
stored sensitivity and the cells (space-separated), or "error", the integrity code and the
message (empty for the short input, whose text is the reader's own).
"""
import os
import struct
import sys
import zlib

TOO_SHORT = "Cannot deserialize invalid grid data. Serialized data length too short"
BAD_MAGIC = "Cannot deserialize invalid grid data. Bad header magic"
TRUNCATED = "Cannot deserialize invalid grid data. Serialized data seems truncated"
ILLEGAL_ENCODING = "Cannot deserialize invalid grid data. Illegal encoding"
SIZE_OR_LENGTH = "Cannot deserialize invalid grid data. Size or length seems corrupted"
NOT_DECOMPRESSIBLE = "Could not decompress invalid motion level grid data"

GRIDS = {
    # columns, rows, width, height, sensitivity x 65535, encoding, cells
    "one_byte": (4, 3, 16, 12, int(0.5 * 65535), 1, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 255]),
    "two_byte": (2, 2, 320, 240, 65535, 2, [0, 19200, 0x1234, 0xFFFF]),
    "four_byte": (3, 1, 640, 480, 0, 4, [307200, 0x01020304, 0xFFFFFFFF]),
    "no_cells": (0, 5, 8, 8, 100, 1, []),
}


def header(columns, rows, width, height, sensitivity, encoding, magic=b"0ulm"):
    return magic + struct.pack("<6I", columns, rows, width, height, sensitivity, encoding)


def plain(columns, rows, width, height, sensitivity, encoding, cells):
    cell = {1: "B", 2: "H", 4: "I"}[encoding]
    return header(columns, rows, width, height, sensitivity, encoding) + struct.pack(
        "<%d%s" % (len(cells), cell), *cells)


def compressed(form):
    """The compressed form of a plain one: its magic replaced, the rest in one zlib stream."""
    return b"0zlm" + zlib.compress(form[4:])


def zeros_stream(prefix, mebibytes):
    """0zlm and a zlib stream of `prefix` followed by that many MiB of zeros, made without
    compressing them all: after a full flush the compressor starts afresh, so every MiB of zeros
    comes out as the same bytes."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = compressor.compress(prefix) + compressor.flush(zlib.Z_FULL_FLUSH)
    zeros = bytes(1 << 20)
    block = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
    tail = compressor.flush(zlib.Z_FINISH)
    # Adler-32 over zeros: the byte sum stays, the sum of sums grows by it once per byte.
    checksum = zlib.adler32(prefix)
    low, high = checksum & 0xFFFF, checksum >> 16
    high = (high + low * len(zeros) * mebibytes) % 65521
    return b"0zlm" + b"\x78\xda" + head + block * mebibytes + tail + struct.pack(">HH", high, low)


def main():
    folder = sys.argv[1]
    files = {}
    cases = []

    def add(name, data, *expected):
        files[name] = data
        cases.append("\t".join([name] + [str(e) for e in expected]))

    def both(name, form, *expected):
        add(name + ".ulm", form, *expected)
        add(name + ".zlm", compressed(form), *expected)

    for name, (columns, rows, width, height, sensitivity, encoding, cells) in GRIDS.items():
        both(name, plain(columns, rows, width, height, sensitivity, encoding, cells), "ok", columns, rows, width,
             height, sensitivity, " ".join(str(c) for c in cells))

    one_byte = plain(*GRIDS["one_byte"])
    columns, rows, width, height, sensitivity, _, cells = GRIDS["one_byte"]
    add("trailing.ulm", one_byte + b"TRAILING", "ok", columns, rows, width, height, sensitivity,
        " ".join(str(c) for c in cells))
    add("three_bytes.ulm", b"0ul", "error", 1, "")
    both("short", one_byte[:27], "error", 2, TOO_SHORT)
    add("bad_magic.ulm", b"0xlm" + one_byte[4:], "error", 1, BAD_MAGIC)
    both("truncated", one_byte[:-1], "error", 1, TRUNCATED)
    both("illegal_encoding", header(4, 3, 16, 12, 0, 3) + bytes(36), "error", 1, ILLEGAL_ENCODING)
    # 28 + 65536 x 65536 bytes does not fit in 32 bits.
    both("beyond_32_bits", header(65536, 65536, 16, 12, 0, 1), "error", 1, SIZE_OR_LENGTH)

    add("not_zlib.zlm", b"0zlmthis is no zlib stream", "error", 1, NOT_DECOMPRESSIBLE)
    wrong_checksum = bytearray(compressed(one_byte))
    wrong_checksum[-1] ^= 0xFF
    add("wrong_checksum.zlm", bytes(wrong_checksum), "error", 1, NOT_DECOMPRESSIBLE)
    add("cut_stream.zlm", compressed(one_byte)[:-6], "error", 1, NOT_DECOMPRESSIBLE)
    # Inflates to more than its header announces.
    add("longer_stream.zlm", compressed(one_byte + b"TRAILING"), "error", 1, SIZE_OR_LENGTH)
    # Announces 64 MiB of cells and the header: more than a compressed grid may inflate to.
    add("over_bound.zlm", compressed(header(8192, 8192, 16, 12, 0, 1)), "error", 1, SIZE_OR_LENGTH)
    # A gigabyte of zeros behind a small grid, and behind a header that announces a gigabyte.
    add("gigabyte_behind_grid.zlm", zeros_stream(plain(*GRIDS["two_byte"])[4:], 1024), "error", 1, SIZE_OR_LENGTH)
    add("gigabyte_grid.zlm", zeros_stream(header(16384, 16384, 16, 12, 0, 4)[4:], 1024), "error", 1,
        SIZE_OR_LENGTH)

    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    with open(os.path.join(folder, "cases.txt"), "w", encoding="utf-8") as out:
        out.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main()
