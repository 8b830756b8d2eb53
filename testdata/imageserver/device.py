#!/usr/bin/env python3
"""Writes a device description with xml.etree.ElementTree, for checking the client's reading of
descriptions it did not write itself.

device.py ROOT ITEM...: ROOT is the root element's name; each ITEM is PATH=TEXT (the element at
PATH below the root, made when missing, gets TEXT) or PATH@NAME=VALUE (an attribute; an empty
PATH names the root). A step NAME[KEY=VALUE] of a PATH stands for the child NAME whose attribute
KEY is VALUE, made with it when there is none. The description goes to the standard output on
one line, without XML declaration.
"""
import re
import sys
import xml.etree.ElementTree as ET

STEP = re.compile(r"^([A-Za-z_][\w.-]*)(?:\[([\w.-]+)=([^\]]*)\])?$")


def element_at(root, path):
    node = root
    for step in [s for s in path.split("/") if s]:
        match = STEP.match(step)
        if not match:
            sys.exit("bad step " + step)
        name, key, value = match.groups()
        found = None
        for child in node.findall(name):
            if key is None or child.get(key) == value:
                found = child
                break
        if found is None:
            found = ET.SubElement(node, name)
            if key is not None:
                found.set(key, value)
        node = found
    return node


def split_item(item):
    """PATH and TEXT at the first "=" outside brackets."""
    depth = 0
    for index, char in enumerate(item):
        if char == "[":
            depth += 1
        elif char == "]":
            depth -= 1
        elif char == "=" and depth == 0:
            return item[:index], item[index + 1:]
    sys.exit("no text in " + item)


def main():
    root = ET.Element(sys.argv[1])
    for item in sys.argv[2:]:
        target, text = split_item(item)
        if "@" in target:
            path, _, attribute = target.rpartition("@")
            element_at(root, path).set(attribute, text)
        else:
            element_at(root, target).text = text
    sys.stdout.write(ET.tostring(root, encoding="unicode"))


if __name__ == "__main__":
    main()
