#!/usr/bin/env python3
"""Writes and reads the column index files with python's struct, independently of the C++ code.

  columnfmt.py write DIR          writes the fixture files into DIR (see FIXTURES below)
  columnfmt.py dump KIND FILE     prints every field of a primary, compound or secondary index
                                  file, one line each; exits 1 when its size or marker is wrong
  columnfmt.py records FILE [N]   prints every record of a block file (its first N bytes), one
                                  line each
  columnfmt.py scan FILE FROM TO  prints the index elements a scan of [FROM, TO) rebuilds
  columnfmt.py cut FILE SIZE S:E..  prints the bytes (hex), moves and records after cutting the
                                  ranges [S, E) out of the first SIZE bytes

Layouts, little-endian and packed:
  pindex.idx  u32 records, u32 n, n x (u32 number, u64 begin, u64 end), "OPEN"/"CLOS"
  cindex.idx  i32 version -1, u32 n, n x (u32 block, u32 data size, u64 begin, u64 end), marker
              older form: u32 n, n x (u32 block, u64 begin, u64 end), marker
  sindexN.idx u32 n, n x (u64 begin, u64 end, u64 meta data, u32 block, u32 start, u32 end,
              u32 sub-records), marker
  blockN.blk  records back to back: u64 begin, u64 end, u64 meta data, u32 data size,
              u16 sub-records, u8 padding, u8 0, data, padding zero bytes; no header or trailer
"""
import os
import struct
import sys

PRIMARY = struct.Struct("<IQQ")
COMPOUND = struct.Struct("<IIQQ")
COMPOUND_V0 = struct.Struct("<IQQ")
SECONDARY = struct.Struct("<QQQIIII")
CLOS = b"CLOS"
OPEN = b"OPEN"


def primary(records, elements, marker=CLOS):
    return struct.pack("<II", records, len(elements)) + b"".join(PRIMARY.pack(*e) for e in elements) + marker


def compound(elements, marker=CLOS):
    return struct.pack("<iI", -1, len(elements)) + b"".join(COMPOUND.pack(*e) for e in elements) + marker


def compound_v0(elements, marker=CLOS):
    return struct.pack("<I", len(elements)) + b"".join(COMPOUND_V0.pack(*e) for e in elements) + marker


def secondary(elements, marker=CLOS):
    return struct.pack("<I", len(elements)) + b"".join(SECONDARY.pack(*e) for e in elements) + marker


def secondary_element(i):
    # A record every 40 ms from tick 10^12, 25 ms long, 2000 records to a block of 300-byte
    # records.
    begin = 10**12 + i * 400_000
    return (begin, begin + 250_000, i * 7 + 1, i // 2000, (i % 2000) * 300, (i % 2000) * 300 + 300, i % 3)


def fixtures():
    two = [(3, 1000, 2000), (5, 3000, 4000)]
    files = {
        # Loaded by the C++ tests and compared field by field.
        "legacy/cindex.idx": compound_v0([(0, 100, 200), (1, 300, 400)]),
        "legacy/block0.blk": b"\x01" * 1004,
        "legacy/block1.blk": b"\x02" * 504,
        "large/sindex7.idx": secondary([secondary_element(i) for i in range(2001)]),
        "edge/pindex-empty.idx": primary(0, []),
        "edge/pindex-two.idx": primary(9, two),
        "edge/cindex-empty.idx": compound([]),
        "edge/sindex-one.idx": secondary([secondary_element(0)]),
        # Each refused with its own message.
        "bad/pindex-open.idx": primary(9, two, OPEN),
        "bad/pindex-extra-byte.idx": primary(9, two)[:-4] + b"\0" + CLOS,
        "bad/pindex-invalid-counter.idx": primary(5, []),
        "bad/pindex-more-elements.idx": primary(2, two + [(7, 5000, 6000)]),
        "bad/pindex-short.idx": b"\x01\x00\x00",
        "bad/pindex-huge-count.idx": struct.pack("<II", 0xFFFFFFFF, 0xFFFFFFFF) + CLOS,
        "bad/pindex-torn-marker.idx": primary(9, two)[:-2],
        "bad/cindex-version.idx": b"\xfe\xff\xff\xff" + compound([])[4:],
        "bad/cindex-wrong-count.idx": struct.pack("<iI", -1, 2) + COMPOUND.pack(0, 10, 1, 2) + CLOS,
        "bad/cindex-short.idx": b"\xff\xff\xff",
        "bad/cindex-open.idx": compound([(0, 10, 1, 2)], OPEN),
        "bad/cindex-v0-huge-count.idx": struct.pack("<I", 0x7FFFFFFF) + b"\0" * 4 + CLOS,
        "bad/cindex-v0-missing-block.idx": compound_v0([(9, 1, 2)]),
        "bad/sindex-empty.idx": secondary([]),
        "bad/sindex-wrong-count.idx": struct.pack("<I", 3) + SECONDARY.pack(*secondary_element(0)) + CLOS,
        "bad/sindex-huge-count.idx": struct.pack("<I", 0xFFFFFFFF) + CLOS,
        "bad/sindex-open.idx": secondary([secondary_element(0)], OPEN),
        "bad/sindex-short.idx": b"\x02\x00",
    }
    return files


def write(directory):
    for name, content in fixtures().items():
        path = os.path.join(directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)


def dump(kind, path):
    data = open(path, "rb").read()
    lines = []
    if kind == "primary":
        records, n = struct.unpack_from("<II", data, 0)
        header, element = 8, PRIMARY
        lines.append(f"records {records}")
    elif kind == "compound":
        version, n = struct.unpack_from("<iI", data, 0)
        header, element = 8, COMPOUND
        lines.append(f"version {version}")
    elif kind == "secondary":
        (n,) = struct.unpack_from("<I", data, 0)
        header, element = 4, SECONDARY
    else:
        raise SystemExit(f"unknown kind {kind}")
    lines.append(f"count {n}")
    expected = header + element.size * n + 4
    if len(data) != expected:
        print(f"size {len(data)} but {expected} expected")
        sys.exit(1)
    for i in range(n):
        fields = element.unpack_from(data, header + i * element.size)
        lines.append(" ".join(str(f) for f in fields))
    marker = data[-4:]
    if marker not in (OPEN, CLOS):
        print(f"marker {marker!r}")
        sys.exit(1)
    lines.append("marker " + marker.decode())
    print("\n".join(lines))


RECORD = struct.Struct("<QQQIHBB")
# 1970-01-01 in 100-ns ticks since 1601-01-01, the start value of a scan's previous record.
EPOCH_1970 = 116444736000000000


def record(begin, end, meta, data, subs=0, padding=0, pad_byte=0):
    return RECORD.pack(begin, end, meta, len(data), subs, padding, 0) + data + bytes([pad_byte]) * padding


def block_fixtures():
    t = EPOCH_1970
    sub = record(t + 305, t + 306, 1, b"ab") + record(t + 306, t + 309, 2, b"cde")
    plain = record(t + 100, t + 200, 7, b"hello") + record(t + 200, t + 200, 0, b"") + record(
        t + 300, t + 400, 9, sub, subs=2
    )
    return {
        "block/plain.blk": plain,
        # Padding bytes that are not zero are still the record's, and a preallocated zero tail
        # lies behind the data.
        "block/padded.blk": record(t + 10, t + 20, 3, b"xyz", padding=5, pad_byte=0xEE) + bytes(64),
    }


def records(data):
    pos, lines = 0, []
    while pos + RECORD.size <= len(data):
        begin, end, meta, size, subs, padding, _ = RECORD.unpack_from(data, pos)
        length = RECORD.size + size + padding
        lines.append(f"{pos} {pos + length} {begin} {end} {meta} {size} {subs} {padding}")
        pos += length
    return lines


def scan(data, start, stop):
    # The valid prefix of ordered, whole records.
    pos, previous, lines = start, (EPOCH_1970, EPOCH_1970), []
    while pos < stop and stop - pos >= RECORD.size:
        begin, end, meta, size, subs, padding, _ = RECORD.unpack_from(data, pos)
        length = RECORD.size + size + padding
        if end < begin or pos + length > stop or begin < previous[1]:
            break
        if previous[0] == previous[1] and begin == previous[1]:
            break
        lines.append(f"{begin} {end} {meta} {pos} {pos + length} {subs}")
        previous, pos = (begin, end), pos + length
    return lines


def cut(data, size, ranges):
    if not ranges:
        return [data[:size].hex()] + records(data[:size])
    gone = set()
    for start, stop in ranges:
        gone.update(range(start, stop))
    out, moves, pos = b"", [], 0
    while pos < size:
        if pos in gone:
            pos += 1
            continue
        stop = pos
        while stop < size and stop not in gone:
            stop += 1
        moves.append(f"move {pos} {stop} {pos - len(out)}")
        out += data[pos:stop]
        pos = stop
    return [out.hex()] + moves + records(out)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        write(sys.argv[2])
        for name, content in block_fixtures().items():
            os.makedirs(os.path.join(sys.argv[2], "block"), exist_ok=True)
            with open(os.path.join(sys.argv[2], name), "wb") as out:
                out.write(content)
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "records":
        data = open(sys.argv[2], "rb").read()
        print("\n".join(records(data[: int(sys.argv[3])] if len(sys.argv) == 4 else data)))
    elif len(sys.argv) == 5 and sys.argv[1] == "scan":
        print("\n".join(scan(open(sys.argv[2], "rb").read(), int(sys.argv[3]), int(sys.argv[4]))))
    elif len(sys.argv) >= 4 and sys.argv[1] == "cut":
        ranges = [tuple(int(x) for x in r.split(":")) for r in sys.argv[4:]]
        print("\n".join(cut(open(sys.argv[2], "rb").read(), int(sys.argv[3]), ranges)))
    elif len(sys.argv) == 4 and sys.argv[1] == "dump":
        dump(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
