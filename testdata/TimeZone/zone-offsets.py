#!/usr/bin/env python3
"""Offsets and local-to-UTC answers of Python's zoneinfo over the machine's tzdata: the reference
the time-zone tests compare the library with.

    zone-offsets.py SEED COUNT ZONE...

For each zone, over 1940 to 2100: every change of offset, as the line

    change ZONE MILLISECONDS BEFORE AFTER

(the first instant of the new offset, milliseconds since 1970 UTC; the offsets before and after,
seconds east of UTC; changes are found a day apart at the finest), instants at and around every
change and COUNT random instants, each as

    utc ZONE MILLISECONDS OFFSET

(the offset in force), and local wall times around every change and COUNT random ones, each as

    local ZONE WALL MILLISECONDS

(the wall time read as if it were UTC, and the instant it names, both in milliseconds since
1970). A wall time that a change skips or repeats has two readings; the line gives the earlier
instant, that is the one under the larger offset. The first line is "# tzdata VERSION".
"""

import os
import random
import sys
import zoneinfo
from datetime import datetime, timedelta, timezone

BEGIN = int(datetime(1940, 1, 1, tzinfo=timezone.utc).timestamp())
END = int(datetime(2101, 1, 1, tzinfo=timezone.utc).timestamp())
EPOCH = datetime(1970, 1, 1)
DAY = 86400


def offset(zone, seconds):
    return int(datetime.fromtimestamp(seconds, zone).utcoffset().total_seconds())


def changes(zone):
    """(first second of the new offset, offset before, offset after) of every change, found a
    day at a time and then to the second."""
    found = []
    start = BEGIN
    before = offset(zone, start)
    while start < END:
        step = min(start + DAY, END)
        if offset(zone, step) == before:
            start = step
            continue
        low, high = start, step
        while high - low > 1:
            middle = (low + high) // 2
            if offset(zone, middle) == before:
                low = middle
            else:
                high = middle
        after = offset(zone, high)
        found.append((high, before, after))
        start, before = high, after
    return found


def instant_of_wall(zone, wall_ms):
    naive = EPOCH + timedelta(milliseconds=wall_ms)
    readings = []
    for fold in (0, 1):
        shift = naive.replace(tzinfo=zone, fold=fold).utcoffset()
        readings.append(wall_ms - int(shift.total_seconds()) * 1000)
    return min(readings)


def tzdata_version():
    for folder in zoneinfo.TZPATH:
        try:
            with open(os.path.join(folder, "tzdata.zi"), encoding="ascii") as data:
                return data.readline().split()[-1]
        except OSError:
            continue
    return "unknown"


def main():
    seed, count, names = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    generator = random.Random(seed)
    out = sys.stdout
    out.write(f"# tzdata {tzdata_version()}\n")
    for name in names:
        zone = zoneinfo.ZoneInfo(name)
        instants = []
        walls = []
        for at, before, after in changes(zone):
            out.write(f"change {name} {at * 1000} {before} {after}\n")
            instants += [at - 1800, at - 1, at, at + 1800]
            low, high = at + min(before, after), at + max(before, after)
            walls += [low - 3600, low - 1, low, (low + high) // 2, high - 1, high, high + 3600]
        instants = [s * 1000 for s in instants] + [generator.randrange(BEGIN, END) * 1000 + generator.randrange(1000)
                                                  for _ in range(count)]
        walls = [s * 1000 for s in walls] + [generator.randrange(BEGIN, END) * 1000 + generator.randrange(1000)
                                            for _ in range(count)]
        for ms in instants:
            out.write(f"utc {name} {ms} {offset(zone, ms // 1000)}\n")
        for wall in walls:
            out.write(f"local {name} {wall} {instant_of_wall(zone, wall)}\n")


if __name__ == "__main__":
    main()
