#!/usr/bin/env python3
"""Builds an MxPEG stream from cjpeg outputs, for the MxPEG tests.

usage: make_mxpeg.py OUTPUT QUALITY FRAME...
  key:PICTURE.ppm               the picture as cjpeg encodes it, a key frame
  delta:PICTURE.ppm:MOD:PHASE   a delta frame carrying the 16 x 16 tiles (x, y) of the picture with
                                (x + y) % MOD == PHASE: their pixels side by side as one strip,
                                encoded by cjpeg, whose tables, frame header (with the picture's
                                size) and scan follow a COM "MXM" segment with the tile bitmap

The COM segment is laid out as ffmpeg's mxpeg decoder reads it: "MXM", one byte, tile columns
and rows as little-endian 16-bit numbers, four bytes, then one bit per tile in raster order, most
significant bit first. Prints "frame OFFSET LENGTH key|delta" for every frame written."""
import os
import struct
import subprocess
import sys
import tempfile


def read_ppm(path):
    data = open(path, 'rb').read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b'P6' and fields[3] == b'255'
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    assert len(pixels) == width * height * 3
    return width, height, pixels


def cjpeg(quality, width, height, pixels, directory):
    source = os.path.join(directory, 'strip.ppm')
    target = os.path.join(directory, 'strip.jpg')
    with open(source, 'wb') as out:
        out.write(b'P6\n%d %d\n255\n' % (width, height) + pixels)
    subprocess.run(['cjpeg', '-quality', str(quality), '-outfile', target, source], check=True)
    return open(target, 'rb').read()


def segments(jpeg):
    """The marker segments of a JPEG up to its scan, and the scan's bytes (to EOI)."""
    assert jpeg[:2] == b'\xff\xd8'
    pos = 2
    found = []
    while True:
        marker = jpeg[pos + 1]
        (length,) = struct.unpack('>H', jpeg[pos + 2:pos + 4])
        found.append((marker, jpeg[pos:pos + 2 + length]))
        pos += 2 + length
        if marker == 0xDA:
            end = jpeg.rindex(b'\xff\xd9')
            return found, jpeg[pos:end]


def delta_frame(quality, width, height, pixels, mod, phase, directory):
    columns, rows = (width + 15) // 16, (height + 15) // 16
    tiles = [(x, y) for y in range(rows) for x in range(columns) if (x + y) % mod == phase]
    strip = bytearray(len(tiles) * 16 * 16 * 3)
    for index, (tx, ty) in enumerate(tiles):
        for line in range(16):
            sy = min(ty * 16 + line, height - 1)
            for column in range(16):
                sx = min(tx * 16 + column, width - 1)
                at = (line * len(tiles) * 16 + index * 16 + column) * 3
                strip[at:at + 3] = pixels[(sy * width + sx) * 3:(sy * width + sx) * 3 + 3]
    found, scan = segments(cjpeg(quality, len(tiles) * 16, 16, bytes(strip), directory))
    bitmap = bytearray((columns * rows + 7) // 8)
    for tx, ty in tiles:
        bit = ty * columns + tx
        bitmap[bit // 8] |= 0x80 >> (bit % 8)
    comment = b'MXM\x00' + struct.pack('<HH', columns, rows) + b'\x00' * 4 + bytes(bitmap)
    frame = b'\xff\xd8' + b'\xff\xfe' + struct.pack('>H', len(comment) + 2) + comment
    for marker, segment in found:
        if marker in (0xDB, 0xC4, 0xDA):
            frame += segment
        elif marker == 0xC0:
            # The strip's frame header with the picture's size.
            frame += segment[:5] + struct.pack('>HH', height, width) + segment[9:]
    return frame + scan + b'\xff\xd9'


def main(arguments):
    output, quality = arguments[0], int(arguments[1])
    stream = b''
    with tempfile.TemporaryDirectory() as directory:
        for text in arguments[2:]:
            parts = text.split(':')
            width, height, pixels = read_ppm(parts[1])
            if parts[0] == 'key':
                frame = cjpeg(quality, width, height, pixels, directory)
            else:
                frame = delta_frame(quality, width, height, pixels, int(parts[2]), int(parts[3]), directory)
            print('frame', len(stream), len(frame), parts[0])
            stream += frame
    with open(output, 'wb') as out:
        out.write(stream)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
