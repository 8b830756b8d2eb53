#!/usr/bin/env python3
"""Lays out the banks the storage bank loader is tested against, from the formats' rules in plain
text: each bank's config.xml, its cache.xml (good, cut short or absent), table folders with their
config.xml and column folders, and the table database rows written with the sqlite3 module into
"tables/<bank>.sqlite3". Usage: make_banks.py FOLDER"""

import os
import sqlite3
import sys

DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>'


def bank_config(storage_version="4"):
    return (f'{DECLARATION}<bank id="b" version="1.2" storageversion="{storage_version}">'
            "<passwords></passwords><password_encryption>AES256</password_encryption>"
            "<table_passwords_are_fips_compliant>1</table_passwords_are_fips_compliant></bank>")


def table_cache(name, size, columns):
    body = "".join(f"<column><name>{column}</name><size>0</size></column>" for column in columns)
    return (f"<table><name>{name}</name><size>{size}</size><description>d {name}</description>"
            f"<group>g</group>{body}</table>")


def cache_file(tables):
    return f'{DECLARATION}<bank version="1.2">' + "".join(table_cache(*table) for table in tables) + "</bank>"


def table_config(description):
    return f'{DECLARATION}<bank version="1.2"><description>{description}</description><group>g</group></bank>'


def table_data(name, description):
    return (f'{DECLARATION}<bank version="1.3"><t t1="{name}" t2="g" t3="{description}" t4="0"/>'
            f'<c c1="c1" c8="0"/></bank>')


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as output:
        output.write(text)


def table_folder(bank, name):
    write(os.path.join(bank, name, "config.xml"), table_config("disk " + name))
    os.makedirs(os.path.join(bank, name, "c1"), exist_ok=True)


def rows(root, bank_name, entries):
    folder = os.path.join(root, "tables")
    os.makedirs(folder, exist_ok=True)
    connection = sqlite3.connect(os.path.join(folder, bank_name + ".sqlite3"))
    connection.execute("CREATE TABLE Tables (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, "
                       "State INTEGER NOT NULL, Data TEXT NOT NULL) WITHOUT ROWID")
    connection.execute("CREATE TABLE Properties (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, "
                       "Value TEXT NOT NULL) WITHOUT ROWID")
    connection.execute("INSERT INTO Properties VALUES ('schemaversion', '1')")
    connection.execute("INSERT INTO Properties VALUES ('storagepath', ?)", (os.path.join(root, bank_name),))
    connection.executemany("INSERT INTO Tables VALUES (?, ?, ?)", entries)
    connection.commit()
    connection.close()


def bank(root, name, storage_version="4", cache=None, folders=(), files=()):
    path = os.path.join(root, name)
    write(os.path.join(path, "config.xml"), bank_config(storage_version))
    if cache is not None:
        write(os.path.join(path, "cache.xml"), cache)
    for folder in folders:
        table_folder(path, folder)
    for file_name, size in files:
        write(os.path.join(path, file_name), "x" * size)


def main(root):
    two = ["cam1", "cam2"]
    good = cache_file([("cam1", 10, ["c1"]), ("cam2", 20, ["c1", "c2"])])
    # Cut inside a table: not well-formed.
    corrupt = good[: good.index("<name>cam2")]
    bank(root, "good", cache=good, folders=two)
    bank(root, "corrupt", cache=corrupt, folders=two)
    rows(root, "corrupt", [(name, 0, table_data(name, "row " + name)) for name in two])
    bank(root, "corruptnodb", cache=corrupt, folders=two)
    bank(root, "version5", storage_version="5", cache=good, folders=two)
    bank(root, "version3", storage_version="3", cache=good, folders=two)
    bank(root, "folders25", folders=[f"t{number:02d}" for number in range(25)],
         files=[("synckey", 36), ("extra.bin", 1000), ("CACHE.XML,corrupt", 7)])
    bank(root, "pending", folders=two)
    rows(root, "pending", [("cam1", 0, table_data("cam1", "row cam1"))]
         + [(f"p{action}", action, f"data {action}") for action in range(1, 7)])
    bank(root, "action7", folders=two)
    rows(root, "action7", [("cam1", 0, table_data("cam1", "row cam1")), ("cam2", 7, "")])


if __name__ == "__main__":
    main(sys.argv[1])
