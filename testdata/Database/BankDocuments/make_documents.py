#!/usr/bin/env python3
"""Writes the bank document fixtures from the format rules alone, in plain python.

cache-1.2.xml   a bank cache file of three tables as the database writes it
cache-bank.xml  the same tables and one of unnamed codes, as a bank writes its cache
cache-1.1.xml   an old bank cache file: plain passwords, elements in any order, old names
table-1.3.xml   the one-line table document the table database stores, of the first table
config-1.2.xml  a table directory's config.xml with the first table's settings and columns
config-1.1.xml  an old config.xml: plain passwords, cookies, two archive sources
Times are time stamp ticks: 100 ns since 1601-01-01 UTC.
"""
import datetime
import os

HERE = os.path.dirname(os.path.abspath(__file__))
EPOCH = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)
ALL_BITS = 2**64 - 1


def ticks(text):
    stamp = datetime.datetime.fromisoformat(text)
    delta = stamp - EPOCH
    return (delta.days * 86400 + delta.seconds) * 10**7 + delta.microseconds * 10


def esc(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("'", "&apos;")
            .replace("<", "&lt;").replace(">", "&gt;"))


BEGIN = ticks("2024-01-02T03:04:05.678+00:00")
END = ticks("2024-01-02T04:04:05.678+00:00")
FULL = {
    "name": "Cam<1>&\"'", "size": ALL_BITS, "description": "desc & more", "group": "g'1",
    "buffering": "disk", "keep": 5000, "encryption": ("AES", 1024, 1, "secret"),
    "archive": "live<src>", "meta": [("a&b", "<v>"), ("z", 'q"uote')], "signing": "SHA2",
    "columns": [
        {"name": "col1", "times": (BEGIN, END, 7, ALL_BITS, END - 10**7, BEGIN + 10**7), "size": 4096},
        {"name": "c2", "times": None, "size": 0},
    ],
}
PLAIN = {"name": "T1", "size": 0, "columns": []}
UNNAMED = {"name": "", "size": 12, "signing": "MD5", "columns": [{"name": "", "times": None, "size": 3}]}
# Codes without a name of their own: pre-buffer mode 3 and encryption algorithm 3.
ODD = {"name": "Odd", "size": 5, "buffering": "disabled", "encryption": ("disabled", 0, 2, ""), "columns": []}


def table_12(table):
    lines = ["\t<table>"]
    if table["name"]:
        lines.append("\t\t\t<name>%s</name>" % esc(table["name"]))
    lines.append("\t\t\t<size>%d</size>" % table["size"])
    return lines[0] + "\n" + "".join(line + "\n" for line in lines[1:]) + body_12(table) + "\t</table>\n"


def body_12(table):
    lines = []
    if table.get("description"):
        lines.append("\t\t\t<description>%s</description>" % esc(table["description"]))
    if table.get("group"):
        lines.append("\t\t\t<group>%s</group>" % esc(table["group"]))
    if table.get("buffering"):
        lines.append("\t<enable_buffering>%s</enable_buffering>" % table["buffering"])
    if table.get("keep"):
        lines.append("\t\t\t<buffered_millisecs_to_keep>%d</buffered_millisecs_to_keep>" % table["keep"])
    if table.get("encryption"):
        algorithm, size, selection, _ = table["encryption"]
        lines += ["\t\t\t<encryption>", "\t\t\t\t<algorithm>%s</algorithm>" % algorithm,
                  "\t\t\t\t<size_to_encrypt>%d</size_to_encrypt>" % size,
                  "\t\t\t\t<password_selection>%d</password_selection>" % selection, "\t\t\t</encryption>"]
    if table.get("archive"):
        lines.append("\t\t\t<archive_source>%s</archive_source>" % esc(table["archive"]))
    if table.get("meta"):
        lines.append("\t\t\t<meta_data>")
        for key, value in sorted(table["meta"]):
            lines.append('\t\t\t\t<entry key="%s">%s</entry>' % (esc(key), esc(value)))
        lines.append("\t\t\t</meta_data>")
    if table.get("signing"):
        lines.append("\t\t\t<signing_algorithm>%s</signing_algorithm>" % table["signing"])
    for column in table["columns"]:
        lines.append("\t\t<column>")
        if column["name"]:
            lines.append("\t\t\t<name>%s</name>" % esc(column["name"]))
        if column["times"]:
            names = ("begin_time", "end_time", "meta_data_first_record", "meta_data_last_record",
                     "begin_time_last_record", "end_time_first_record")
            for name, value in zip(names, column["times"]):
                lines.append("\t\t\t<%s>%d</%s>" % (name, value, name))
        lines.append("\t\t\t<size>%d</size>" % column["size"])
        lines.append("\t\t</column>")
    return "".join(line + "\n" for line in lines)


def table_13(table):
    text = '<?xml version="1.0" encoding="UTF-8" standalone="no" ?><bank version="1.3"><t t1="%s"' % esc(table["name"])
    if table.get("group"):
        text += ' t2="%s"' % esc(table["group"])
    if table.get("description"):
        text += ' t3="%s"' % esc(table["description"])
    text += ' t4="%d"' % table["size"]
    if table.get("buffering"):
        text += ' t5="%s"' % table["buffering"]
    if table.get("keep"):
        text += ' t6="%d"' % table["keep"]
    text += ' t7="%s" t8="%s"' % (esc(table.get("archive", "")), table.get("signing", "none"))
    if table.get("encryption"):
        algorithm, size, selection, password = table["encryption"]
        text += ' e1="%s" e2="%d" e3="%d" e4="%s"' % (algorithm, size, selection, esc(password))
    text += "/>"
    for column in table["columns"]:
        text += '<c c1="%s"' % esc(column["name"])
        if column["times"]:
            for index, value in enumerate(column["times"]):
                text += ' c%d="%d"' % (index + 2, value)
        text += ' c8="%d"/>' % column["size"]
    for key, value in sorted(table.get("meta", [])):
        text += '<m k="%s" v="%s"/>' % (esc(key), esc(value))
    return text + "</bank>"


CACHE_11 = """<?xml version="1.0" encoding="UTF-8"?>
<bank>
  <table>
    <name>Old &amp; new</name>
    <stickers><sticker id="1"/></stickers>
    <prebuffer_mode>memory</prebuffer_mode>
    <enable_buffering>disk</enable_buffering>
    <size>10</size>
    <encryption>
      <enabled>false</enabled>
      <algorithm>AES</algorithm>
      <size_to_encrypt>64</size_to_encrypt>
      <password_selection>password_b</password_selection>
      <passwords><password_a>pa&lt;</password_a><password_b>pb</password_b><other/></passwords>
    </encryption>
    <archive><source>first</source><other/><source>second</source></archive>
    <signing><algorithm>MD5</algorithm></signing>
    <meta_data><entry key="k">v&apos;</entry><entry other="x">skipped</entry></meta_data>
    <column><name>c</name><type>video</type><size>5</size><begin_time>%d</begin_time></column>
    <buffered_millisecs_to_keep>250</buffered_millisecs_to_keep>
  </table>
  <table>
    <name>Enabled</name>
    <encryption><algorithm>AES</algorithm><enabled>true</enabled></encryption>
  </table>
  <table>
    <name>Clear</name>
    <encryption><enabled>false</enabled><passwords><password_a>unused</password_a></passwords></encryption>
  </table>
</bank>
""" % BEGIN


CONFIG_11 = """<?xml version="1.0"?>
<configuration version="1.1">
  <description>old &amp; plain</description>
  <prebuffer_mode>true</prebuffer_mode>
  <archive><other/><source>first</source><source>second</source></archive>
  <encryption>
    <cookies><cookie/></cookies>
    <enabled>true</enabled>
    <size_to_encrypt>32</size_to_encrypt>
    <password_selection>password_a</password_selection>
    <passwords><password_a>plain-a</password_a><password_b>plain-b</password_b></passwords>
  </encryption>
  <signing><algorithm>SHA2</algorithm></signing>
  <meta_data><entry key="k">v</entry></meta_data>
  <unknown_element/>
</configuration>
"""


def main():
    files = {
        "cache-1.2.xml": '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<bank version="1.2">\n'
                         + "".join(table_12(table) for table in (FULL, PLAIN, UNNAMED)) + "</bank>",
        "cache-bank.xml": '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<bank version="1.2">\n'
                          + "".join(table_12(table) for table in (FULL, PLAIN, UNNAMED, ODD)) + "</bank>",
        "cache-1.1.xml": CACHE_11,
        "table-1.3.xml": table_13(FULL),
        "config-1.2.xml": '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\t<bank version="1.2">\n'
                          + body_12(FULL) + "\t</bank>\n",
        "config-1.1.xml": CONFIG_11,
    }
    for name, text in files.items():
        with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="") as output:
            output.write(text)


if __name__ == "__main__":
    main()
