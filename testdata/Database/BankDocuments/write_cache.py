#!/usr/bin/env python3
"""Writes a version 1.2 bank cache file of the tables described in TABLES (JSON) by the format
rules of make_documents.py alone. Texts are given as the hex of their bytes, which need not be
UTF-8; times are milliseconds since 1970, -1 for none.
usage: write_cache.py TABLES OUTPUT"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_documents as rules  # noqa: E402


def text(hex_bytes):
    return bytes.fromhex(hex_bytes).decode("utf-8", "surrogateescape")


def ticks(milliseconds):
    if milliseconds == -1:
        return rules.ALL_BITS
    return (milliseconds + 11644473600000) * 10000 % 2**64


def table(record):
    columns = []
    for column in record["columns"]:
        times = None
        if column["times"] is not None:
            begin, end, first, last, begin_last, end_first = column["times"]
            times = (ticks(begin), ticks(end), first, last, ticks(begin_last), ticks(end_first))
        columns.append({"name": text(column["name"]), "times": times, "size": column["size"]})
    return {"name": text(record["name"]), "size": record["size"], "description": text(record["description"]),
            "group": text(record["group"]), "keep": record["keep"], "archive": text(record["archive"]),
            "meta": [(text(key), text(value)) for key, value in record["meta"]], "columns": columns}


records = json.load(open(sys.argv[1]))
document = ('<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<bank version="1.2">\n'
            + "".join(rules.table_12(table(record)) for record in records) + "</bank>")
with open(sys.argv[2], "wb") as output:
    output.write(document.encode("utf-8", "surrogateescape"))
