#!/usr/bin/env python3
"""Offsets and local-to-UTC answers of Python's zoneinfo over the machine's tzdata: the reference
the time-zone tests compare the library with.

    zone-offsets.py SEED COUNT [ZONE...]

Without zones, every zone of the machine's database, one name per distinct zone file. The
changes of each zone from 1900 to 2100 are the transitions of its file and of its rule for the
years after them, as zoneinfo's own reader finds them (every change of offset, daylight flag or
abbreviation); zoneinfo gives the answers. Per zone, the line "zone NAME", then the instants a
millisecond before and at each change and COUNT random instants, each as

    utc MILLISECONDS OFFSET

(milliseconds since 1970 UTC; the offset in force, seconds east of UTC) and, where the offset
changes, the wall times at and a millisecond before both ends of the skipped or repeated stretch
and in its middle, and COUNT random ones, each as

    local WALL MILLISECONDS

(the wall time read as if it were UTC, and the instant it names, both in milliseconds since
1970). A wall time that a change skips or repeats has two readings; the line gives the earlier
instant, that is the one under the larger offset. The first line is "# tzdata VERSION".
"""

import hashlib
import os
import random
import sys
import zoneinfo
from datetime import datetime, timedelta, timezone
from zoneinfo import _zoneinfo

FIRST_YEAR, LAST_YEAR = 1900, 2100
BEGIN = int(datetime(FIRST_YEAR, 1, 1, tzinfo=timezone.utc).timestamp())
END = int(datetime(LAST_YEAR + 1, 1, 1, tzinfo=timezone.utc).timestamp())
EPOCH = datetime(1970, 1, 1)


def offset(zone, seconds):
    return int(datetime.fromtimestamp(seconds, zone).utcoffset().total_seconds())


def instant_of_wall(zone, wall_ms):
    naive = EPOCH + timedelta(milliseconds=wall_ms)
    readings = []
    for fold in (0, 1):
        shift = naive.replace(tzinfo=zone, fold=fold).utcoffset()
        readings.append(wall_ms - int(shift.total_seconds()) * 1000)
    return min(readings)


def zone_folders():
    return [folder for folder in zoneinfo.TZPATH if os.path.isdir(folder)]


def tzdata_version():
    for folder in zone_folders():
        try:
            with open(os.path.join(folder, "tzdata.zi"), encoding="ascii") as data:
                return data.readline().split()[-1]
        except OSError:
            continue
    return "unknown"


def distinct_zones():
    """One name per distinct zone file, the first in order."""
    seen = set()
    names = []
    folder = zone_folders()[0]
    for name in sorted(zoneinfo.available_timezones()):
        with open(os.path.join(folder, name), "rb") as data:
            digest = hashlib.sha256(data.read()).digest()
        if digest not in seen:
            seen.add(digest)
            names.append(name)
    return names


def changes_of(name):
    """The first second of each change from FIRST_YEAR to LAST_YEAR: the file's transitions as
    zoneinfo's own reader of the file lists them, then those of its rule for later years."""
    zone = _zoneinfo.ZoneInfo.no_cache(name)
    found = [at for at in zone._trans_utc if BEGIN <= at < END]
    rule = zone._tz_after
    if hasattr(rule, "transitions"):
        last = zone._trans_utc[-1] if zone._trans_utc else BEGIN
        for year in range(datetime.fromtimestamp(last, timezone.utc).year, LAST_YEAR + 1):
            start, end = rule.transitions(year)
            for at in (start - int(rule.std.utcoff.total_seconds()), end - int(rule.dst.utcoff.total_seconds())):
                if last < at < END:
                    found.append(at)
    return sorted(set(found))


def main():
    seed, count, names = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    names = names or distinct_zones()
    generator = random.Random(seed)
    out = sys.stdout
    out.write(f"# tzdata {tzdata_version()}\n")
    for name in names:
        changes = changes_of(name)
        zone = zoneinfo.ZoneInfo(name)
        out.write(f"zone {name}\n")
        instants = []
        walls = []
        for at in changes:
            before, after = offset(zone, at - 1), offset(zone, at)
            instants += [at * 1000 - 1, at * 1000]
            if before != after:
                low, high = (at + min(before, after)) * 1000, (at + max(before, after)) * 1000
                walls += [low - 1, low, (low + high) // 2, high - 1, high]
        instants += [generator.randrange(BEGIN, END) * 1000 + generator.randrange(1000) for _ in range(count)]
        walls += [generator.randrange(BEGIN, END) * 1000 + generator.randrange(1000) for _ in range(count)]
        for ms in instants:
            out.write(f"utc {ms} {offset(zone, ms // 1000)}\n")
        for wall in walls:
            out.write(f"local {wall} {instant_of_wall(zone, wall)}\n")


if __name__ == "__main__":
    main()
