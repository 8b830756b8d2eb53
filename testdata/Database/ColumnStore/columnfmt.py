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
  columnfmt.py layout CASE DIR    lays out the damaged column CASE (see LAYOUTS below) in DIR
  columnfmt.py model DIR [thorough]  prints what a repair of the column in DIR leaves, in the form
                                  of `column`, or "error MESSAGE"; changes nothing
  columnfmt.py column DIR         prints a column's files: names and sizes, every index element
  columnfmt.py read DIR           checks a cleanly closed column (record count, index times,
                                  block data sizes, every element against its record's header)
                                  and prints its records in index order, or "error MESSAGE"
  columnfmt.py remove DIR TYPE BEGIN END FLAGS KINDS  prints what removing the records of the
                                  cleanly closed column in DIR that lie in [BEGIN, END] leaves:
                                  its block and secondary index files with their sizes, its
                                  records as `read` prints them and its runs; FLAGS are three of
                                  0/1 (buffered, committed, zero-length), KINDS one letter per
                                  record, c committed or b buffered; changes nothing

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


# Column repair: a model written from the repair's rules, over files held in a dict.

def is_block_name(name):
    return _number(name, "block", ".blk") is not None


def _number(name, prefix, suffix):
    if not (name.startswith(prefix) and name.endswith(suffix)) or len(name) <= len(prefix) + len(suffix):
        return None
    digits = name[len(prefix) : len(name) - len(suffix)]
    if not digits.isdigit() or not digits.isascii() or (len(digits) > 1 and digits[0] == "0"):
        return None
    number = int(digits)
    return number if number < 2**32 else None


def read_secondary(data):
    """The elements of a cleanly closed secondary index, or None."""
    if len(data) < 8 or data[-4:] != CLOS:
        return None
    (n,) = struct.unpack_from("<I", data, 0)
    if n == 0 or len(data) != 8 + SECONDARY.size * n:
        return None
    return [SECONDARY.unpack_from(data, 4 + i * SECONDARY.size) for i in range(n)]


def matches(block, element):
    begin, end, meta, _, start, stop, subs = element
    if stop > len(block) or stop < start + RECORD.size:
        return False
    b, e, m, size, s, padding, _ = RECORD.unpack_from(block, start)
    return (b, e, m, s) == (begin, end, meta, subs) and RECORD.size + size + padding == stop - start


class RepairError(Exception):
    pass


def repair(files, thorough):
    """Repairs the column held in `files` (name to bytes) in place."""
    for name in sorted(n for n in files if n.endswith(",tmp")):
        base = name[:-4]
        if is_block_name(base):
            if base not in files:
                files[base] = files[name]
            del files[name]
    if thorough:
        for name in [n for n in files if _number(n, "sindex", ".idx") is not None]:
            del files[name]
    blocks = {_number(n, "block", ".blk"): files[n] for n in files if is_block_name(n)}
    valid, covered, bounds = [], {}, {}

    def widen(e):
        b = bounds.setdefault(e[3], [e[0], e[1], e[5]])
        b[0], b[1], b[2] = min(b[0], e[0]), max(b[1], e[1]), max(b[2], e[5])

    for name in sorted(n for n in files if _number(n, "sindex", ".idx") is not None):
        elements = read_secondary(files[name])
        if elements is None or not all(e[3] in blocks and matches(blocks[e[3]], e) for e in elements):
            del files[name]
            continue
        valid.append((_number(name, "sindex", ".idx"), elements))
        for e in elements:
            widen(e)
            for start, stop in covered.setdefault(e[3], []):
                if e[4] < stop and start < e[5]:
                    raise RepairError(
                        "Overlapping allocation units found! Block area is referenced by more than one seconday element!"
                    )
            covered[e[3]].append((e[4], e[5]))
    scanned = []
    for number in sorted(blocks):
        data = blocks[number][: 2**32 - 1]
        pos = 0
        for start, stop in sorted(covered.get(number, [])) + [(len(data), len(data))]:
            if start > pos:
                for line in scan(data, pos, start):
                    b, e, m, s, t, subs = (int(x) for x in line.split())
                    scanned.append((b, e, m, number, s, t, subs))
            pos = max(pos, stop)
    scanned.sort(key=lambda e: e[0])
    used = {number for number, _ in valid}
    following = [max(used) + 1 if used else 0]

    def take():
        if following[0] < 2**32:
            following[0] += 1
            return following[0] - 1
        number = next(n for n in range(2**32) if n not in used)
        used.add(number)
        return number

    # Valid indexes and scanned records merged by time into the primary index.
    runs = sorted(((els[0][0], number, els) for number, els in valid), key=lambda r: r[0])
    primary_elements, records, current, last_end = [], 0, None, None
    while runs or scanned:
        if not scanned or (runs and runs[0][2][-1][1] <= scanned[0][0]):
            current = None
            begin, number, els = runs.pop(0)
            if last_end is not None and begin < last_end:
                raise RepairError("Found overlapping records!")
            primary_elements.append([number, begin, els[-1][1]])
            records += len(els)
            last_end = els[-1][1]
            continue
        e = scanned.pop(0)
        if runs and e[1] > runs[0][0]:
            raise RepairError("Found overlapping records!")
        if current is not None and len(current[1]) >= 2000:
            current = None
        if last_end is not None and e[0] < last_end:
            raise RepairError("Found overlapping records!")
        if current is None:
            current = (take(), [])
            files["sindex%d.idx" % current[0]] = current[1]
            primary_elements.append([current[0], e[0], e[1]])
        primary_elements[-1][2] = e[1]
        current[1].append(e)
        records += 1
        widen(e)
        last_end = e[1]
    for name, content in list(files.items()):
        if isinstance(content, list):
            files[name] = secondary(content)
    files["pindex.idx"] = primary(records, [tuple(e) for e in primary_elements])
    compound_elements, overlapping = [], []
    for number, (begin, end, size) in sorted(bounds.items(), key=lambda b: b[1][0]):
        if compound_elements and (
            begin < compound_elements[-1][3]
            or (compound_elements[-1][2] == compound_elements[-1][3] and begin == compound_elements[-1][3])
        ):
            overlapping.append(number)
            del files["block%d.blk" % number]
            continue
        compound_elements.append((number, size, begin, end))
    files["cindex.idx"] = compound(compound_elements)
    if overlapping:
        if not thorough:
            raise RepairError("Found overlapping blocks!")
        repair(files, thorough)


def describe(files):
    lines = []
    for name in sorted(files):
        data = files[name]
        lines.append(f"{name} {len(data)}")
        if name == "pindex.idx" or name == "cindex.idx" or _number(name, "sindex", ".idx") is not None:
            kind = {"pindex.idx": "primary", "cindex.idx": "compound"}.get(name, "secondary")
            fields = _fields(kind, data)
            lines.extend("  " + line for line in fields)
    primary_fields = _fields("primary", files["pindex.idx"]) if "pindex.idx" in files else []
    elements = [line.split() for line in primary_fields if len(line.split()) == 3]
    lines.append(f"range {elements[0][1]} {elements[-1][2]}" if elements else "range none")
    return "\n".join(lines)


def _fields(kind, data):
    header = {"primary": 8, "compound": 8, "secondary": 4}[kind]
    element = {"primary": PRIMARY, "compound": COMPOUND, "secondary": SECONDARY}[kind]
    if len(data) < header + 4 or (len(data) - header - 4) % element.size:
        return ["unreadable"]
    lines = []
    if kind == "primary":
        lines.append("records %d" % struct.unpack_from("<I", data, 0))
    count = (len(data) - header - 4) // element.size
    for i in range(count):
        lines.append(" ".join(str(f) for f in element.unpack_from(data, header + i * element.size)))
    lines.append("marker " + data[-4:].decode("latin-1"))
    return lines


def read_column(directory):
    return {n: open(os.path.join(directory, n), "rb").read() for n in os.listdir(directory)}


# Damaged columns: records every 1000 ticks from T, 400 ticks long, meta i, data of 10 + i % 50
# bytes; elements are (begin, end, meta, block, start, end offset, sub-records).
T = EPOCH_1970 + 10**9


def make_block(number, first, count, step=1000, length=400):
    data, elements = b"", []
    for i in range(first, first + count):
        begin = T + i * step
        rec = record(begin, begin + length, i, bytes([i % 251]) * (10 + i % 50))
        elements.append((begin, begin + length, i, number, len(data), len(data) + len(rec), 0))
        data += rec
    return data, elements


def layout_files(case):
    b0, e0 = make_block(0, 0, 30)
    b1, e1 = make_block(1, 30, 30)
    clean = {"block0.blk": b0, "block1.blk": b1, "sindex0.idx": secondary(e0), "sindex1.idx": secondary(e1)}
    if case == "open-markers":
        return dict(clean, **{"pindex.idx": primary(60, [(0, e0[0][0], e0[-1][1]), (1, e1[0][0], e1[-1][1])], OPEN),
                              "cindex.idx": compound([], OPEN)})
    if case == "missing-cindex":
        return dict(clean, **{"pindex.idx": primary(60, [(0, e0[0][0], e0[-1][1]), (1, e1[0][0], e1[-1][1])])})
    if case == "index-past-end":
        # The block lost its tail after the index was written.
        return dict(clean, **{"block1.blk": b1[: e1[20][4] + 7]})
    if case == "index-disagrees":
        # A removal rewrote the index (records 40 to 44 gone, later ones renumbered) and the
        # crash came before the block was cut.
        moved = e1[:10] + [(b, e, m, n, s - (e1[15][4] - e1[10][4]), t - (e1[15][4] - e1[10][4]), u)
                           for b, e, m, n, s, t, u in e1[15:]]
        return dict(clean, **{"sindex1.idx": secondary(moved)})
    if case == "meta-differs":
        return dict(clean, **{"sindex1.idx": secondary(e1[:5] + [e1[5][:2] + (999,) + e1[5][3:]] + e1[6:])})
    if case == "tmp-alone":
        b7, _ = make_block(7, 60, 5)
        return dict(clean, **{"block7.blk,tmp": b7})
    if case == "tmp-beside":
        b7, _ = make_block(7, 60, 5)
        b7old, _ = make_block(7, 60, 8)
        return dict(clean, **{"block7.blk": b7old, "block7.blk,tmp": b7})
    if case == "overlapping-blocks":
        # Block 2 holds records between block 0's records: each record alone fits, the blocks
        # overlap in time.
        b2, _ = make_block(2, 0, 10, step=1000)
        b2 = b"".join(record(T + i * 1000 + 500, T + i * 1000 + 600, 77, b"x") for i in range(10))
        return {"block0.blk": b0, "block1.blk": b1, "block2.blk": b2}
    if case == "many-records":
        big, _ = make_block(0, 0, 4500)
        return {"block0.blk": big}
    if case == "nothing-indexed":
        return dict(clean, **{"block5.blk": bytes(4096)})
    if case == "foreign":
        b3, _ = make_block(3, 60, 5)
        return dict(clean, **{"notes.txt": b"x", "Block3.blk": b3, "block03.blk": b3, "sindex01.idx": b"y",
                              "junk,tmp": b"z", "Block3.blk,tmp": b3, "config.xml": b"<x/>"})
    if case == "last-number":
        b2, e2 = make_block(2, 60, 10)
        return dict(clean, **{"sindex4294967295.idx": secondary(e1), "sindex1.idx": b"", "block2.blk": b2})
    if case == "cancel":
        # Three blocks (one of them with a rewrite twin) and two secondary indexes, the second
        # past its block's end.
        b7, _ = make_block(7, 60, 5)
        return dict(clean, **{"block1.blk": b1[: e1[20][4] + 7], "block7.blk": b7, "block7.blk,tmp": b7,
                              "pindex.idx": primary(60, [(0, e0[0][0], e0[-1][1]), (1, e1[0][0], e1[-1][1])], OPEN),
                              "cindex.idx": compound([], OPEN)})
    if case == "overlapping-elements":
        return dict(clean, **{"sindex2.idx": secondary(e1[3:5])})
    raise SystemExit(f"unknown layout {case}")


class ColumnError(Exception):
    pass


def _closed(files, name, header, element):
    data = files.get(name)
    if data is None or len(data) < header + 4 or data[-4:] != CLOS or (len(data) - header - 4) % element.size:
        raise ColumnError(name + " is not a closed index")
    return [element.unpack_from(data, header + i * element.size) for i in range((len(data) - header - 4) // element.size)]


def read_records(files):
    """Every record of a cleanly closed column in index order, after checking the indexes agree."""
    primary_elements = _closed(files, "pindex.idx", 8, PRIMARY)
    (count,) = struct.unpack_from("<I", files["pindex.idx"], 0)
    compound_elements = _closed(files, "cindex.idx", 8, COMPOUND)
    sizes = {block: size for block, size, _, _ in compound_elements}
    ends, lines, total, previous = {}, [], 0, None
    for number, begin, end in primary_elements:
        elements = _closed(files, "sindex%d.idx" % number, 4, SECONDARY)
        if not elements or len(elements) > 2001:
            raise ColumnError("sindex%d.idx holds %d elements" % (number, len(elements)))
        if (elements[0][0], elements[-1][1]) != (begin, end):
            raise ColumnError("primary element %d does not span its secondary index" % number)
        for element in elements:
            b, e, meta, block, start, stop, subs = element
            if block not in sizes or stop > sizes[block]:
                raise ColumnError("element past block %d's data size" % block)
            data = files.get("block%d.blk" % block, b"")
            if not matches(data, element):
                raise ColumnError("element at %d of block %d does not match its record" % (start, block))
            if previous is not None and b < previous:
                raise ColumnError("records out of time order")
            previous = e
            ends[block] = max(ends.get(block, 0), stop)
            size = RECORD.unpack_from(data, start)[3]
            payload = data[start + RECORD.size : start + RECORD.size + size]
            lines.append(f"{b} {e} {meta} {subs} {payload.hex()}")
        total += len(elements)
    if total != count:
        raise ColumnError("primary index counts %d records, its secondary indexes hold %d" % (count, total))
    for block, size in sizes.items():
        if ends.get(block, 0) != size:
            raise ColumnError("block %d's data size %d is not its last record's end" % (block, size))
    return lines


def remove_model(files, column_type, begin, end, flags, kinds):
    """What a removal of [begin, end] leaves of a cleanly closed column whose records are of `kinds`."""
    buffered, committed, zero_length = flags
    open_ended = column_type in (2, 3)
    elements = []
    for number, _, _ in _closed(files, "pindex.idx", 8, PRIMARY):
        elements.extend((number, list(e)) for e in _closed(files, "sindex%d.idx" % number, 4, SECONDARY))
    if len(elements) != len(kinds):
        raise ColumnError("%d records but %d kinds" % (len(elements), len(kinds)))
    kept, run = [], 0
    for i, ((number, e), kind) in enumerate(zip(elements, kinds)):
        if i > 0 and kind != kinds[i - 1]:
            run += 1
        selected = (buffered and kind == "b") or (committed and kind == "c")
        if begin <= e[0] and e[1] <= end and selected and (not open_ended or zero_length or e[0] != e[1]):
            continue
        data = files["block%d.blk" % e[3]]
        size = RECORD.unpack_from(data, e[4])[3]
        kept.append((number, e, kind, run, data[e[4] + RECORD.size : e[4] + RECORD.size + size]))
    if open_ended and kept:
        first, last = kept[0][1], kept[-1][1]
        if not zero_length and last[0] == last[1] and begin <= last[0] and last[1] < end:
            last[0] = last[1] = end
        elif begin <= first[0] and first[0] < end < first[1]:
            first[0] = end
    sizes = {}
    for number, e, _, _, _ in kept:
        sizes["block%d.blk" % e[3]] = sizes.get("block%d.blk" % e[3], 0) + e[5] - e[4]
        sizes["sindex%d.idx" % number] = sizes.get("sindex%d.idx" % number, 8) + SECONDARY.size
    lines = ["file %s %d" % (name, size) for name, size in sorted(sizes.items())]
    lines += ["record %d %d %d %d %s" % (e[0], e[1], e[2], e[6], payload.hex()) for _, e, _, _, payload in kept]
    # Runs that lost every record go; committed runs that meet then are one.
    runs = []
    for _, e, kind, run, _ in kept:
        if runs and runs[-1][1] == run:
            runs[-1][2] += 1
            runs[-1][4] = (e[0], e[1])
        elif runs and runs[-1][0] == "c" and kind == "c":
            runs[-1][1:3] = [run, runs[-1][2] + 1]
            runs[-1][4] = (e[0], e[1])
        else:
            runs.append([kind, run, 1, (e[0], e[1]), (e[0], e[1])])
    lines += ["run %s %d %d %d %d %d" % (k, n, f[0], f[1], l[0], l[1]) for k, _, n, f, l in runs]
    return lines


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
    elif len(sys.argv) == 4 and sys.argv[1] == "layout":
        os.makedirs(sys.argv[3], exist_ok=True)
        for name, content in layout_files(sys.argv[2]).items():
            with open(os.path.join(sys.argv[3], name), "wb") as out:
                out.write(content)
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "model":
        files = read_column(sys.argv[2])
        try:
            repair(files, len(sys.argv) == 4 and sys.argv[3] == "thorough")
            print(describe(files))
        except RepairError as error:
            print(f"error {error}")
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        try:
            print("\n".join(read_records(read_column(sys.argv[2]))))
        except ColumnError as error:
            print("error " + str(error))
            sys.exit(1)
    elif len(sys.argv) == 8 and sys.argv[1] == "remove":
        flags = [c == "1" for c in sys.argv[6]]
        kinds = sys.argv[7] if sys.argv[7] != "-" else ""
        args = (int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), flags, kinds)
        for line in remove_model(read_column(sys.argv[2]), *args):
            print(line)
    elif len(sys.argv) == 3 and sys.argv[1] == "column":
        print(describe(read_column(sys.argv[2])))
    elif len(sys.argv) == 4 and sys.argv[1] == "dump":
        dump(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
