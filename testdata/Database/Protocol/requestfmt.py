#!/usr/bin/env python3
"""Writes and reads the database protocol's requests with python's struct, independently of the
C++ code.

  requestfmt.py samples      prints one sample request per identifier as one hex line each
  requestfmt.py decode HEX   prints one line per request in HEX: the identifier, the fixed
                             fields in wire order, then the variable parts

Every request: net16 identifier, 6 reserved bytes, then its body, big-endian throughout. Texts are
printed as hex ("-" when empty); time stamps and spans as signed milliseconds. Nested records are
printed in brackets.
"""
import struct
import sys

# The framing and the reader are the responses' own.
from responsefmt import Reader, header, text_hex

# Identifier -> (fixed part, positions of the text lengths among its fields, in text order).
FIXED = {}
for i in (1, 2, 3, 4, 9, 23, 50, 55, 57, 58, 66, 100, 101, 102, 103, 108, 112, 113, 114, 117, 119):
    FIXED[i] = (">QH6x", [1])
for i in (21, 22, 24, 27, 28, 68, 70, 109):
    FIXED[i] = (">QQI4x", [])
for i in (36, 37, 38, 39, 45, 106, 107):
    FIXED[i] = (">QIH2x", [2])
for i in (8, 56):
    FIXED[i] = (">I4x", [0])
for i in (40, 41, 42, 43):
    FIXED[i] = (">II8x", [])
for i in (61, 62):
    FIXED[i] = (">H6x", [0])
for i in (63, 64):
    FIXED[i] = (">IHH", [1])
for i in (74, 116):
    FIXED[i] = (">HH4x", [1, 0])
FIXED.update({
    0: ("", []),
    5: (">HHHHH2x", [0, 1, 2]),
    6: (">H2xH2x", [1]),
    11: (">HH4x", [1]),
    13: (">HHHHHHH2x", [1, 2, 3, 4, 5]),
    14: (">I4x", []),
    15: (">HH2x", [0]),
    16: (">HH", [1]),
    17: (">QHHHH", [2, 3]),
    25: (">II8x", [1]),
    26: (">III4x", [1, 2]),
    32: (">8xI4xHH4x", [2]),
    33: (">I4x", []),
    44: (">qIIH6x", []),
    49: (">HH4x", [1]),
    51: (">HH4x", [0, 1]),
    52: (">HHHHHH4x", [0, 1, 2, 3]),
    53: (">HH4x", [0, 1]),
    54: (">IHHH6x", [1, 2, 3]),
    59: (">HH4x", [0, 1]),
    60: (">HH4x", [0]),
    65: (">qqIHH", [3]),
    67: (">H6x", [0]),
    72: (">qqHHH2x", [4, 3]),
    110: (">IH2x", [1]),
    118: (">H6x", [0]),
    120: (">II", [0, 1]),
})


def fixed_request(ident, values, texts):
    fmt, lengths = FIXED[ident]
    values = list(values)
    for place, text in zip(lengths, texts):
        values[place] = len(text)
    return header(ident) + struct.pack(fmt, *values) + b"".join(texts)


def record(begin, end, meta, data=b"", subs=(), flag=0, size=None):
    if size is None:
        size = len(data)
    body = struct.pack(">qqQ4xIIH2x", begin, end, meta, size, len(subs), flag)
    body += b"".join(subs) if subs else data
    return header(47) + body


def add_records(cursor, ids, records):
    return header(48) + struct.pack(">II8x", cursor, len(records)) + struct.pack(">%dI" % len(ids), *ids) + b"".join(records)


def get_records(cursor, ids):
    return header(46) + struct.pack(">II", cursor, len(ids)) + struct.pack(">%dI" % len(ids), *ids)


def dump_info(ident, handle, name, chunk=b""):
    return header(ident) + struct.pack(">QIH2x", handle, len(chunk), len(name)) + name + chunk


def set_stickers(tables):
    out = header(115) + struct.pack(">I4x", len(tables))
    for name, stickers in tables:
        out += struct.pack(">II", len(stickers), len(name)) + name
        for ident, begin, end in stickers:
            out += struct.pack(">qqH6x", begin, end, len(ident)) + ident
    return out


def table_configuration(name, description, flag1, flag2, number, flag3, value):
    return header(121) + struct.pack(">IIIIIIq", len(name), len(description), flag1, flag2, number, flag3, value) + name + description


def prefixed(text):
    return struct.pack(">I", len(text)) + text


def storage_configuration(entries):
    out = header(122) + struct.pack(">Q", len(entries))
    for e in entries:
        t1, t2, v1, v2, f1, n1, t3, t4, f2, n2, f3, stamp, numbers, span1, span2 = e
        out += prefixed(t1) + prefixed(t2) + struct.pack(">QQII", v1, v2, f1, n1) + prefixed(t3) + prefixed(t4)
        out += struct.pack(">IIIq6Iqq", f2, n2, f3, stamp, *numbers, span1, span2)
    return out


def samples():
    out = []
    for ident in sorted(FIXED):
        fmt, lengths = FIXED[ident]
        count = len(struct.unpack(fmt, b"\0" * struct.calcsize(fmt))) if fmt else 0
        # Distinct values per field; stamps before 1970 where a field is a time.
        values = [(ident * 7 + k) % 60000 for k in range(count)]
        if fmt.startswith(">q"):
            values[0] = -11644473600000
        texts = [bytes([0x61 + k]) * (k + ident % 3) for k in range(len(lengths))]
        out.append(fixed_request(ident, values, texts))
    out.append(get_records(5, [0, 1, 0xFFFFFFFF]))
    sub1 = record(-1, 3, 9, b"ab")
    sub2 = record(3, 8, 10, b"")
    out.append(add_records(2, [1, 2], [record(-11644473600000, 1833029933770955, 1, b"xyz", flag=1),
                                       record(0, 0, 0, subs=(sub1, sub2), size=200)]))
    out.append(dump_info(18, 1, b"tab"))
    out.append(dump_info(19, 0, b""))
    out.append(dump_info(20, 2 ** 64 - 1, b"t", b"\0\0\0\1data"))
    out.append(set_stickers([]))
    out.append(set_stickers([(b"table", [(b"s", -5, 7), (b"", 0, 0)]), (b"", [])]))
    out.append(table_configuration(b"t", b"", 1, 0, 3, 1, -2))
    out.append(storage_configuration([(b"b", b"desc", 2 ** 40, 60, 1, 5, b"", b"d", 0, 2 ** 32 - 1, 1, -1,
                                       [1, 2, 3, 4, 5, 6], 1, -1)]))
    return out


def decode_record(r):
    (ident,) = r.unpack(">H6x")
    if ident != 47:
        raise ValueError("not a record")
    begin, end, meta, size, count, flag = r.unpack(">qqQ4xIIH2x")
    out = "record %d %d %d %d %d %d" % (begin, end, meta, size, count, flag)
    if count:
        return out + "".join(" [%s]" % decode_record(r) for _ in range(count))
    return out + " " + text_hex(r.take(size))


def decode(r):
    (ident,) = r.unpack(">H6x")
    if ident in FIXED:
        fmt, lengths = FIXED[ident]
        values = r.unpack(fmt) if fmt else ()
        texts = [text_hex(r.take(values[place])) for place in lengths]
        return " ".join(["req %d" % ident] + [str(v) for v in values] + texts)
    if ident == 46:
        cursor, count = r.unpack(">II")
        return "getrecords %d %s" % (cursor, " ".join(map(str, r.unpack(">%dI" % count))))
    if ident == 48:
        cursor, count = r.unpack(">II8x")
        ids = r.unpack(">%dI" % count)
        return "addrecords %d %s" % (cursor, " ".join(map(str, ids))) + "".join(
            " [%s]" % decode_record(r) for _ in range(count))
    if ident in (18, 19, 20):
        handle, size, length = r.unpack(">QIH2x")
        name = r.take(length)
        return "dump %d %d %s %s" % (ident, handle, text_hex(name), text_hex(r.take(size)))
    if ident == 115:
        (tables,) = r.unpack(">I4x")
        out = "stickers %d" % tables
        for _ in range(tables):
            count, length = r.unpack(">II")
            out += " [%s" % text_hex(r.take(length))
            for _ in range(count):
                begin, end, n = r.unpack(">qqH6x")
                out += " %d:%d:%s" % (begin, end, text_hex(r.take(n)))
            out += "]"
        return out
    if ident == 121:
        a, b, f1, f2, n, f3, v = r.unpack(">IIIIIIq")
        return "tableconfig %d %d %d %d %d %s %s" % (f1, f2, n, f3, v, text_hex(r.take(a)), text_hex(r.take(b)))
    if ident == 122:
        (count,) = r.unpack(">Q")
        out = "storage %d" % count
        for _ in range(count):
            def text():
                (n,) = r.unpack(">I")
                return text_hex(r.take(n))
            fields = [text(), text()] + list(r.unpack(">QQII")) + [text(), text()] + list(r.unpack(">IIIq6Iqq"))
            out += " [%s]" % " ".join(map(str, fields))
        return out
    raise ValueError("unknown identifier %d" % ident)


def main():
    if sys.argv[1] == "samples":
        for sample in samples():
            print(sample.hex())
    elif sys.argv[1] == "decode":
        r = Reader(bytes.fromhex(sys.argv[2]))
        while r.at < len(r.data):
            print(decode(r))
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
