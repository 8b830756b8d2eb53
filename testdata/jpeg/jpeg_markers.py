#!/usr/bin/env python3
"""Prints the marker segments of a JPEG file as the tests compare them, read with struct alone:
  DQT <table id> <64 values in zigzag order>
  JFIF <units> <x density> <y density>
  COM <text as hex>
  SOF<n> <width> <height> <component:h x v> ...
  SOS <components>
Reading stops at the first SOS."""
import struct
import sys


def main(path):
    data = open(path, 'rb').read()
    if data[:2] != b'\xff\xd8':
        print('NOJPEG')
        return 1
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            print('BAD', pos)
            return 1
        marker = data[pos + 1]
        (length,) = struct.unpack('>H', data[pos + 2:pos + 4])
        body = data[pos + 4:pos + 2 + length]
        if marker == 0xDB:
            at = 0
            while at < len(body):
                precision, table = body[at] >> 4, body[at] & 15
                size = 128 if precision else 64
                values = struct.unpack('>64H' if precision else '64B', body[at + 1:at + 1 + size])
                print('DQT', table, ' '.join(map(str, values)))
                at += 1 + size
        elif marker == 0xE0 and body[:5] == b'JFIF\x00':
            units, x, y = struct.unpack('>BHH', body[7:12])
            print('JFIF', units, x, y)
        elif marker == 0xFE:
            print('COM', body.hex())
        elif 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            _, height, width, count = struct.unpack('>BHHB', body[:6])
            parts = []
            for i in range(count):
                ident, sampling, _ = struct.unpack('BBB', body[6 + 3 * i:9 + 3 * i])
                parts.append('%d:%dx%d' % (ident, sampling >> 4, sampling & 15))
            print('SOF%d' % (marker - 0xC0), width, height, ' '.join(parts))
        elif marker == 0xDA:
            print('SOS', body[0])
            return 0
        pos += 2 + length
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
