#!/usr/bin/env python3
"""Writes the bank config.xml files the readers are tested against, built from the format's
rules in plain text: the written 1.2 form (one line, the five escapes) and its lenient and refused
variants, and the old 1.1 form with its cookies. Run it in this folder."""

DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>'


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def bank(attributes, children):
    head = "".join(f' {name}="{escape(value)}"' for name, value in attributes)
    return f"{DECLARATION}<bank{head}>{children}</bank>"


DESCRIPTION = "desc <a> & \"b\" 'c'"

FILES = {
    # What the writer makes of the record the test builds: every element it writes.
    "written-1.2.xml": bank(
        [("id", "bank <1> & \"two\""), ("version", "1.2"), ("storageversion", "7")],
        "<description>" + escape(DESCRIPTION) + "</description>"
        "<max_size_in_mb>100</max_size_in_mb><max_minutes>61</max_minutes>"
        '<passwords><password selector="0" value="AA"/><password selector="1" value="B2"/></passwords>'
        "<password_encryption>AES256</password_encryption>"
        "<table_passwords_are_fips_compliant>0</table_passwords_are_fips_compliant>"
        "<archive><last_successful_archive_run>2024-01-02T03:04:05+01:00</last_successful_archive_run></archive>"),
    # Everything the reader takes, the ignored elements, a repeated selector (the second wins),
    # "AES-256" and the not-compliant state.
    "full-1.2.xml": bank(
        [("id", "bank <1> & \"two\""), ("version", "1.2"), ("storageversion", "7")],
        "<description>" + escape(DESCRIPTION) + "</description>"
        "<name>n</name><size>1</size><group>g</group><version>v</version>"
        "<max_size_in_mb>100</max_size_in_mb><max_minutes>60</max_minutes>"
        '<passwords><password selector="0" value="AA"/><password selector="1" value="B1"/>'
        '<password selector="1" value="B2"/></passwords>'
        "<password_encryption>AES-256</password_encryption>"
        "<table_passwords_are_fips_compliant>0</table_passwords_are_fips_compliant>"
        "<archive><last_successful_archive_run>2024-01-02T03:04:05+01:00</last_successful_archive_run></archive>"),
    # An empty storage version keeps 4; no FIPS element; an archive without a child.
    "plain-1.2.xml": bank(
        [("id", "plain"), ("version", "1.2"), ("storageversion", "")],
        "<passwords></passwords><password_encryption>DES-EDE2</password_encryption>"
        "<table_passwords_are_fips_compliant>1</table_passwords_are_fips_compliant><archive></archive>"),
    # A byte-order mark, white space between the elements and a comment.
    "spaced-1.2.xml": "\ufeff" + DECLARATION + '\n<bank id="s" version="1.2">\n  <!-- note -->\n'
    "  <password_encryption>AES256</password_encryption>\n</bank>\n",
    # Refused by the 1.2 reader, read by the 1.1 reader under another version.
    "unknown-1.2.xml": bank([("id", "u"), ("version", "1.2")], "<surprise/>"),
    "unknown-1.3.xml": bank([("id", "u"), ("version", "1.3")], "<surprise/><description>d</description>"),
    "lowercase-1.2.xml": bank([("version", "1.2")], "<password_encryption>aes256</password_encryption>"),
    "fipstrue-1.2.xml": bank([("version", "1.2")],
                             "<table_passwords_are_fips_compliant>true</table_passwords_are_fips_compliant>"),
    "emptyvalue-1.2.xml": bank([("version", "1.2")], '<passwords><password selector="0" value=""/></passwords>'),
    "letterversion-1.2.xml": bank([("version", "1.2"), ("storageversion", "x4")], ""),
    "hugeversion-1.2.xml": bank([("version", "1.2"), ("storageversion", "99999999999")], ""),
    # The old form: no version attribute, both cookies, an element it does not know.
    "cookies-1.1.xml": DECLARATION + "<bank><description>old &amp; gold</description><extra/>"
    "<archive><last_successful_archive_run>2023-06-07T08:09:10Z</last_successful_archive_run></archive>"
    "<encryption><password_selection>password_b</password_selection>"
    "<cookies><cookie_a>CA</cookie_a><cookie_b>CB</cookie_b></cookies></encryption></bank>",
}

for name, text in FILES.items():
    with open(name, "w", encoding="utf-8", newline="") as out:
        out.write(text)
