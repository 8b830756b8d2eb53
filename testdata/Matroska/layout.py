#!/usr/bin/env python3
"""Prints the layout of a Matroska file, read with nothing but the EBML rules, one line a fact:
  seek ID FOUND          a Seek entry's target ID and the ID at its SeekPosition
  duration MS            the segment's Duration (TimecodeScale 1 ms assumed)
  track NUMBER TYPE CODEC
  cluster TIMECODE       every cluster, in file order
  block TRACK TIME KEY   every SimpleBlock: its cluster's time plus its offset, 1 for key frames
  cue TIME TRACK FOUND   a cue point and the timecode of the cluster at its position ("none"
                         when no cluster starts there)
A cut-off file is read up to where its data ends."""
import struct
import sys

SEGMENT, SEEKHEAD, INFO, TRACKS, CLUSTER, CUES = 0x18538067, 0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1F43B675, 0x1C53BB6B
TOP = {SEEKHEAD, INFO, TRACKS, CLUSTER, CUES}


def vint(data, at, keep_marker):
    first = data[at]
    length = 1
    while length <= 8 and not first & (0x80 >> (length - 1)):
        length += 1
    value = first if keep_marker else first & (0xFF >> length)
    for byte in data[at + 1:at + length]:
        value = value << 8 | byte
    unknown = not keep_marker and value == (1 << (7 * length)) - 1
    return value, at + length, unknown


def elements(data, start, end):
    """(id, data start, data end) of each child, unknown sizes ending at the next top-level ID."""
    at = start
    while at < end:
        try:
            ident, at_size, _ = vint(data, at, True)
            size, body, unknown = vint(data, at_size, False)
        except IndexError:
            return
        if unknown and ident == SEGMENT:
            yield ident, body, end
            return
        if unknown:
            stop = body
            while stop < end:
                try:
                    child, child_size, _ = vint(data, stop, True)
                    length, child_body, child_unknown = vint(data, child_size, False)
                except IndexError:
                    stop = end
                    break
                if child in TOP or child_unknown:
                    break
                stop = min(end, child_body + length)
            yield ident, body, stop
            at = stop
        elif body + size > end:
            # Cut off: what is there of it is not read.
            return
        else:
            yield ident, body, body + size
            at = body + size


def unsigned(data, start, end):
    return int.from_bytes(data[start:end], "big") if end > start else 0


def main():
    data = open(sys.argv[1], "rb").read()
    segment = None
    for ident, start, end in elements(data, 0, len(data)):
        if ident == SEGMENT:
            segment = (start, end)
    if segment is None:
        return
    base, stop = segment
    children = list(elements(data, base, stop))
    heads = {}
    at = base
    for ident, start, end in children:
        heads[at - base] = (ident, start, end)
        at = end
    cluster_times = {}
    for position, (ident, start, end) in heads.items():
        if ident == CLUSTER:
            for child, s, e in elements(data, start, end):
                if child == 0xE7:
                    cluster_times[position] = unsigned(data, s, e)
    for position, (ident, start, end) in sorted(heads.items()):
        if ident == SEEKHEAD:
            for _, s, e in elements(data, start, end):
                target, where = None, None
                for child, cs, ce in elements(data, s, e):
                    if child == 0x53AB:
                        target = unsigned(data, cs, ce)
                    elif child == 0x53AC:
                        where = unsigned(data, cs, ce)
                found = heads.get(where, (0,))[0] if where is not None else 0
                print("seek %x %x" % (target or 0, found))
        elif ident == INFO:
            for child, s, e in elements(data, start, end):
                if child == 0x4489:
                    print("duration %g" % struct.unpack(">d" if e - s == 8 else ">f", data[s:e])[0])
        elif ident == TRACKS:
            for _, s, e in elements(data, start, end):
                fields = {}
                for child, cs, ce in elements(data, s, e):
                    fields[child] = data[cs:ce]
                print("track %d %d %s" % (unsigned(fields.get(0xD7, b""), 0, len(fields.get(0xD7, b""))),
                                          unsigned(fields.get(0x83, b""), 0, len(fields.get(0x83, b""))),
                                          fields.get(0x86, b"").decode()))
        elif ident == CLUSTER:
            time = cluster_times.get(position, 0)
            print("cluster %d" % time)
            for child, s, e in elements(data, start, end):
                if child == 0xA3 and e - s >= 4:
                    track, after, _ = vint(data, s, False)
                    offset = struct.unpack(">h", data[after:after + 2])[0]
                    print("block %d %d %d" % (track, time + offset, 1 if data[after + 2] & 0x80 else 0))
        elif ident == CUES:
            for _, s, e in elements(data, start, end):
                time, track, where = 0, 0, None
                for child, cs, ce in elements(data, s, e):
                    if child == 0xB3:
                        time = unsigned(data, cs, ce)
                    elif child == 0xB7:
                        for grand, gs, ge in elements(data, cs, ce):
                            if grand == 0xF7:
                                track = unsigned(data, gs, ge)
                            elif grand == 0xF1:
                                where = unsigned(data, gs, ge)
                found = cluster_times.get(where)
                print("cue %d %d %s" % (time, track, "none" if found is None else found))


if __name__ == "__main__":
    main()
