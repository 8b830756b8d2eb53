#!/usr/bin/env python3
"""Writes and reads the database protocol's responses with python's struct, independently of the
C++ code.

  responsefmt.py samples      prints the sample responses below as one hex line each
  responsefmt.py decode HEX   prints one line per response in HEX, fields in body order

Every response: net16 type, 6 reserved bytes, then its body, big-endian throughout. Texts are
printed as hex ("-" when empty); time stamps as signed milliseconds since 1970. Nested
responses are printed in brackets.
"""
import struct
import sys


def header(kind):
    return struct.pack(">H6x", kind)


def text_hex(data):
    return data.hex() if data else "-"


def stamp(ms):
    return struct.pack(">q", ms)


def version(a, b):
    return header(1) + struct.pack(">II", a, b)


def success(v):
    return header(2) + struct.pack(">Q", v)


def failure(code, description):
    return header(3) + struct.pack(">HH4x", code, len(description)) + description


def integer(a, b):
    return header(4) + struct.pack(">QQ", a, b)


def timestamps(stamps):
    present = bytes(1 if s is not None else 0 for s in stamps)
    return header(5) + present + b"\0\0" + b"".join(stamp(s or 0) for s in stamps)


def string_list(strings):
    data = b"".join(s + b"\n" for s in strings)
    return header(6) + struct.pack(">I4x", len(data)) + data


def handle32(kind, h):
    return header(kind) + struct.pack(">I4x", h)


def slices(pairs):
    return b"".join(stamp(b) + stamp(e) for b, e in pairs)


def record(begin, end, previous, following, meta, data, subs=None):
    fixed = stamp(begin) + stamp(end) + slices([previous, following]) + struct.pack(">Q", meta)
    if subs:
        size = sum(32 + len(d) + (-len(d)) % 8 for (_, _, _, d) in subs)
        body = b"".join(record(b, e, (1, 0), (1, 0), m, d) for (b, e, m, d) in subs)
        return header(11) + fixed + struct.pack(">II", size, len(subs)) + body
    return header(11) + fixed + struct.pack(">II", len(data), 0) + data


def element_list(kind, elements):
    return header(kind) + struct.pack(">I4x", len(elements)) + b"".join(e if e else header(0) for e in elements)


def event(ms, kind, code, texts):
    lengths = struct.pack(">6I", *[len(t) for t in texts])
    joined = b"".join(texts)
    return header(13) + stamp(ms) + struct.pack(">II", kind, code) + lengths + struct.pack(">I", len(joined)) + joined


def chunk(data):
    return header(14) + struct.pack(">I4x", len(data)) + data


def disk_usage(a, b, c):
    return header(22) + struct.pack(">QQQ", a, b, c)


def repair(flag, percent, ms):
    return header(27) + struct.pack(">QQ", flag, percent) + stamp(ms)


def archive(entries):
    out = header(26) + struct.pack(">Q", len(entries))
    for texts, points in entries:
        out += b"".join(struct.pack(">I", len(t)) + t for t in texts) + struct.pack(">Q", len(points))
        for queue, percent, ms in points:
            out += struct.pack(">qQ", queue, percent) + stamp(ms)
    return out


SAMPLES = [
    version(114, 135),
    success(1),
    failure(85, b"bad"),
    integer(7, 0),
    timestamps([5, None, -11644473600000, None, None, None]),
    string_list([b"a", b"bc"]),
    handle32(8, 3),
    header(9) + struct.pack(">Q", 1 << 33),
    handle32(10, 4),
    record(10, 20, (1, 2), (30, 40), 7, b"abc"),
    element_list(12, [record(1, 2, (1, 0), (1, 0), 0, b"a"), None]),
    event(3, 5099, 2, [b"a", b"", b"xyz", b"", b"", b"q"]),
    chunk(b"hello"),
    header(15) + disk_usage(1, 2, 3) + string_list([b"bank"]),
    element_list(16, [header(15) + disk_usage(4, 5, 6) + string_list([b"b2"]), None]),
    header(17) + integer(1, 2) + integer(3, 0) + integer(4, 5) + string_list([b"/fs"]),
    header(19) + struct.pack(">IB3x", 16, 1) + slices([(-1, 2)]),
    header(20) + struct.pack(">IIB3x", 16, 32, 0) + slices([(1, 2), (3, 4), (5, 6)]),
    disk_usage(8, 9, 10),
    header(23) + integer(4, 0) + string_list([b"ab\ncd"]),
    header(25) + struct.pack(">HHI", 2, 1, 16),
    archive([([b"src", b"S", b"dst", b"D"], [(-1, 40, 7)])]),
    repair(1, 55, 9),
]


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("short")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))


def decode(r):
    (kind,) = r.unpack(">H6x")
    if kind == 0:
        return "empty"
    if kind == 1:
        return "version %d %d" % r.unpack(">II")
    if kind == 2:
        return "success %d" % r.unpack(">Q")
    if kind == 3:
        code, n = r.unpack(">HH4x")
        return "failure %d %s" % (code, text_hex(r.take(n)))
    if kind == 4:
        return "integer %d %d" % r.unpack(">QQ")
    if kind == 5:
        present = r.take(6)
        r.take(2)
        values = r.unpack(">6q")
        return "timestamps " + " ".join("%d:%d" % (p, v) for p, v in zip(present, values))
    if kind == 6:
        (n,) = r.unpack(">I4x")
        return "strings %s" % text_hex(r.take(n))
    if kind in (8, 10):
        return "%s %d" % ("table" if kind == 8 else "cursor", r.unpack(">I4x")[0])
    if kind == 9:
        return "dump %d" % r.unpack(">Q")
    if kind == 11:
        begin, end, pb, pe, nb, ne, meta, size, count = r.unpack(">qqqqqqQII")
        line = "record %d %d %d %d %d %d %d %d %d" % (begin, end, pb, pe, nb, ne, meta, size, count)
        if count == 0:
            return line + " " + text_hex(r.take(size))
        return line + "".join(" [%s]" % decode(r) for _ in range(count))
    if kind in (12, 16, 18, 21, 24):
        (n,) = r.unpack(">I4x")
        return "list%d %d" % (kind, n) + "".join(" [%s]" % decode(r) for _ in range(n))
    if kind == 13:
        ms, etype, code = r.unpack(">qII")
        lengths = r.unpack(">6I")
        (m,) = r.unpack(">I")
        joined = r.take(m)
        return "event %d %d %d %s %s" % (ms, etype, code, " ".join(map(str, lengths)), text_hex(joined))
    if kind == 14:
        (n,) = r.unpack(">I4x")
        return "chunk %s" % text_hex(r.take(n))
    if kind in (15, 23):
        parts = 2
    elif kind == 17:
        parts = 4
    else:
        parts = 0
    if parts:
        return "composite%d" % kind + "".join(" [%s]" % decode(r) for _ in range(parts))
    if kind == 19:
        n, flag = r.unpack(">IB3x")
        values = r.unpack(">%dq" % (n // 8))
        return "slices %d %s" % (flag, " ".join(map(str, values)))
    if kind == 20:
        a, b, flag = r.unpack(">IIB3x")
        first = r.unpack(">%dq" % (a // 8))
        second = r.unpack(">%dq" % (b // 8))
        return "slicesext %d %s | %s" % (flag, " ".join(map(str, first)), " ".join(map(str, second)))
    if kind == 22:
        return "diskusage %d %d %d" % r.unpack(">QQQ")
    if kind == 25:
        return "tableconfig %d %d %d" % r.unpack(">HHI")
    if kind == 26:
        (n,) = r.unpack(">Q")
        out = "archive %d" % n
        for _ in range(n):
            for _ in range(4):
                (t,) = r.unpack(">I")
                out += " " + text_hex(r.take(t))
            (p,) = r.unpack(">Q")
            out += " %d" % p
            for _ in range(p):
                out += " %d:%d:%d" % r.unpack(">qQq")
        return out
    if kind == 27:
        return "repair %d %d %d" % r.unpack(">QQq")
    raise ValueError("unknown type %d" % kind)


def main():
    if sys.argv[1] == "samples":
        for sample in SAMPLES:
            print(sample.hex())
    elif sys.argv[1] == "decode":
        r = Reader(bytes.fromhex(sys.argv[2]))
        while r.at < len(r.data):
            print(decode(r))
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
