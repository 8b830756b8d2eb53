#!/usr/bin/env python3
"""Prints the GPU utilisation storage's report for the records described in JSON, formatted here
independently of the storage, so its report is checked against a writer it did not share code
with:

    storage-dump.py '{"adapters": [[instance, luid, bytes], ...],
                      "engines": [[instance, luid, engine, pid, "type", ran, elapsed], ...],
                      "processes": [[instance, luid, pid, shared, dedicated, committed], ...]}'

An engine's utilisation is ran / elapsed clamped to 0..1, as two samples give it. LUIDs are the
signed 64-bit numbers."""
import json
import sys


def pad(number):
    return str(number).rjust(8, "0")


def mb(number):
    return pad(number >> 20)


def percent(share):
    value = share * 100.0
    lead = "  " if value < 10.0 else " " if value < 100.0 else ""
    return lead + "%.2f" % value


def main():
    d = json.loads(sys.argv[1])
    out = ["Adapter dedicated memory usage:\n"]
    total = 0
    for instance, luid, size in sorted(d["adapters"], key=lambda r: r[1]):
        out.append("#%s (engine luid: %s): %s MB\n" % (pad(instance), pad(luid), mb(size)))
        total += size
    out.append("TOTAL: %s MB\n\n" % mb(total))

    out.append("Node utilization:\n")
    engines = sorted(d["engines"], key=lambda r: (r[1], r[4]))
    longest = max((len(r[4]) for r in engines), default=0)
    totals = {}
    for instance, luid, engine, pid, kind, ran, elapsed in engines:
        share = min(max(ran / elapsed, 0.0), 1.0)
        out.append("#%s (luid/engine id: %s/%s) pid: %s [%s]%s: %s%%\n"
                   % (pad(instance), pad(luid), pad(engine), pad(pid), kind, "." * (longest - len(kind)),
                      percent(share)))
        key = (pad(luid) + "/" + pad(engine), kind)
        totals[key] = totals.get(key, 0.0) + share
    for (text, kind), share in sorted(totals.items()):
        out.append("TOTAL engine luid [%s] %s%s: %s%%\n"
                   % (text, kind, " " * (longest - len(kind)), percent(min(max(share, 0.0), 1.0))))

    out.append("\nPer process memory utilization:\n")
    sums = {}
    for instance, luid, pid, shared, dedicated, committed in sorted(d["processes"], key=lambda r: (r[1], r[2])):
        out.append("#%s (engine luid: %s) pid: %s: shared: %s MB, dedicated: %s MB, committed: %s\n"
                   % (pad(instance), pad(luid), pad(pid), mb(shared), mb(dedicated), mb(committed)))
        s = sums.setdefault(pad(luid), [0, 0, 0])
        s[0] += shared
        s[1] += dedicated
        s[2] += committed
    for text in sorted(sums):
        shared, dedicated, committed = sums[text]
        out.append("TOTAL engine luid [%s] shared......: %s MB\n" % (text, mb(shared)))
        out.append("TOTAL engine luid [%s] dedicated...: %s MB\n" % (text, mb(dedicated)))
        out.append("TOTAL engine luid [%s] committed...: %s MB\n" % (text, mb(committed)))
    out.append("\n\n")
    sys.stdout.write("".join(out))


main()
