#!/usr/bin/env python3
"""Writes sample.reg beside this script: a registry file in the export text form as an editor
saves it (a header, CR LF line ends, hex lists wrapped at 80 columns onto continuation lines).
The numbers are packed by struct, so the reader's byte order is checked against an encoder it did
not write. The values the tests expect are the ones named here."""
from pathlib import Path
import struct

WIDTH = 80


def hex_value(name, kind, data):
    """A value line of hex bytes, wrapped as an export wraps it."""
    line = f'"{name}"={kind}:'
    lines = []
    items = [f"{b:02x}" for b in data]
    for i, item in enumerate(items):
        cell = item + ("," if i + 1 < len(items) else "")
        if len(line) + len(cell) + 1 > WIDTH and i + 1 < len(items):
            lines.append(line + "\\")
            line = "  "
        line += cell
    lines.append(line)
    return lines


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


lines = [
    "Windows Registry Editor Version 5.00",
    "",
    "; made by make-sample.py",
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product]",
    "@=" + quoted("the default"),
    '"InstallPath"=' + quoted('C:\\Program Files\\Vendor "Q"\\'),
    '"Port"=dword:%08x' % 554,
    '"Empty"=""',
]
lines += hex_value("Limit", "hex(b)", struct.pack("<Q", 0x0123456789ABCDEF))
lines += hex_value("Blob", "hex", bytes(range(0, 240, 3)))
lines += ['"Nothing"=hex:']
lines += [
    "",
    "[HKEY_CURRENT_USER\\Software\\Vendor\\Product\\Cameras]",
    '"Count"=dword:%08x' % 0xFFFFFFFF,
]
lines += hex_value("Packed", "hex(4)", struct.pack("<I", 0x12345678))
lines += hex_value("Names", "hex(7)", "north\0south\0\0".encode("utf-16-le"))

Path(__file__).with_name("sample.reg").write_bytes(("\r\n".join(lines) + "\r\n").encode("utf-8"))
