#!/usr/bin/env python3
"""Writes each <table> element of the cache files given into FOLDER, one file each, the way the
bank cache file's splitter hands them to the fragment readers.
usage: split_tables.py FOLDER CACHE_FILE..."""
import os
import re
import sys

folder = sys.argv[1]
for path in sys.argv[2:]:
    text = open(path, encoding="utf-8").read()
    stem = os.path.splitext(os.path.basename(path))[0]
    for index, match in enumerate(re.finditer(r"<table>.*?</table>", text, re.S)):
        with open(os.path.join(folder, f"{stem}-table-{index}"), "w", encoding="utf-8") as out:
            out.write(match.group(0))
