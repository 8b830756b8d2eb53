#!/usr/bin/env python3
"""A recorder writing through the database's socket road, with python's socket and struct and the
independent codecs of testdata/Database/Protocol, until the server goes away.

  dbrecorder.py PORT TABLE   authenticates with the credential "right", opens TABLE (named "cam"
                             and a number N) and its write cursor, and adds a media record every
                             10 ms, printing "ack ID" once the server answered success

Record ID of table camN begins at 1.7 10^12 + N 10^8 + 40 ID milliseconds since 1970 and lasts
39 ms; its meta data is ID; its size and bytes follow from ID as the crash test's recorder
program makes them.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Protocol"))
import requestfmt  # noqa: E402
from dbclient import ask, authenticate, connect, cursor_info, open_cursor, open_table  # noqa: E402

MEDIA = b"7ea9b53b-749e-420b-891b-43b238f6144e"
# 7 * 183 = 1 modulo 256: the place in PATTERN where byte (131 ID) stands.
PATTERN = bytes((7 * j) & 0xFF for j in range(256)) * 300


def size_of(ident):
    if ident % 401 == 400:
        return 70000
    if ident % 97 == 96:
        return 12739
    return (ident * 7919) % 1500 + 16


def data_of(ident):
    start = (ident * 131 * 183) & 0xFF
    return PATTERN[start:start + size_of(ident)]


def field(answer, kind):
    words = answer.split()
    if words[0] != kind:
        raise RuntimeError("answered " + answer)
    return int(words[1])


def main():
    port, table = int(sys.argv[1]), sys.argv[2].encode()
    base = 1_700_000_000_000 + int(sys.argv[2][3:]) * 100_000_000
    sock = connect(port)
    field(ask(sock, authenticate(1, b"right")), "success")
    handle = field(ask(sock, open_table(table)), "table")
    cursor = field(ask(sock, open_cursor(handle, 4)), "cursor")
    column = field(ask(sock, cursor_info(38, cursor, MEDIA)), "integer")
    ident = 0
    while True:
        begin = base + ident * 40
        record = requestfmt.record(begin, begin + 39, ident, data_of(ident))
        field(ask(sock, requestfmt.add_records(cursor, [column], [record])), "success")
        print("ack %d" % ident, flush=True)
        ident += 1
        # A camera's pace: a record every 10 ms.
        time.sleep(0.01)


if __name__ == "__main__":
    main()
