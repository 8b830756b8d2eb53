#!/usr/bin/env python3
"""Inflates each zlib stream named on the command line with Python's zlib module.

For every FILE, writes the inflated bytes to FILE.out and prints one line: the file name, the
Adler-32 (hex) that zlib computes over the inflated bytes, and the stream's own trailer (hex).
A stream that does not inflate as one complete stream prints "error" instead.
"""
import sys
import zlib

for path in sys.argv[1:]:
    data = open(path, "rb").read()
    try:
        inflater = zlib.decompressobj()
        out = inflater.decompress(data) + inflater.flush()
        if not inflater.eof or inflater.unused_data:
            raise zlib.error("not one complete stream")
    except zlib.error:
        print(path, "error")
        continue
    open(path + ".out", "wb").write(out)
    print(path, "%08x" % zlib.adler32(out), data[-4:].hex())
