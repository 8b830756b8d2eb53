#!/usr/bin/env python3
"""Writes a registry file in the export text form with the values given, all in one key, for
tests that set registry values at run time:

    write-values.py FILE KEY NAME=dword:-5 NAME=qword:500 NAME=text:500 ...

dword and qword values are packed by struct as the registry keeps them (32 and 64 bits,
little-endian; negative numbers in two's complement), so the reader's numbers are checked against
an encoder it did not write. With no value the key is written empty."""
import struct
import sys


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def value_line(argument):
    name, _, value = argument.partition("=")
    kind, _, number = value.partition(":")
    if kind == "dword":
        (word,) = struct.unpack("<I", struct.pack("<i" if number.startswith("-") else "<I", int(number)))
        return "%s=dword:%08x" % (quoted(name), word)
    if kind == "qword":
        data = struct.pack("<q" if number.startswith("-") else "<Q", int(number))
        return "%s=hex(b):%s" % (quoted(name), ",".join("%02x" % b for b in data))
    if kind == "text":
        return "%s=%s" % (quoted(name), quoted(number))
    raise SystemExit("unknown value kind: " + argument)


def main():
    path, key = sys.argv[1], sys.argv[2]
    lines = ["Windows Registry Editor Version 5.00", "", "[%s]" % key]
    lines += [value_line(argument) for argument in sys.argv[3:]]
    with open(path, "w", encoding="utf-8", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
