#!/usr/bin/env python3
"""Prints the offset of every start code of the byte-stream video file given as argument, one a line.

A start code is 00 00 01, taken together with a zero byte in front of it as 00 00 00 01, and
reported at its first zero byte; the scan goes on after the 01 byte. The offsets are what a
start-code search that is run again after each code it finds must report.
"""
import sys


def start_codes(data):
    offsets = []
    resume = 0
    while True:
        i = data.find(b"\x00\x00\x01", resume)
        if i < 0:
            return offsets
        offsets.append(i - 1 if i > resume and data[i - 1] == 0 else i)
        resume = i + 3


def main():
    with open(sys.argv[1], "rb") as stream:
        data = stream.read()
    for offset in start_codes(data):
        print(offset)


if __name__ == "__main__":
    main()
