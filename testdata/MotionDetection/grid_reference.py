#!/usr/bin/env python3
"""The motion level grid of two raw frames, counted in plain Python and packed with struct.

Usage: grid_reference.py OUT FRAMES PIXFMT WIDTH HEIGHT COLUMNS ROWS SENSITIVITY RANGE
                         [STORED_WIDTH STORED_HEIGHT]

FRAMES holds two upright frames of PIXFMT (gray, yuv420p, rgb24, bgr24, bgra), the previous one
first. A pixel counts when its luma difference is at least int((1 - SENSITIVITY) * RANGE + 1):
the sample difference for gray and yuv420p, else |299000 dR + 587000 dG + 114000 dB| // 1000000.
Cell (c, r) covers columns (c * W + C // 2) // C up to the next and rows likewise. STORED_WIDTH
and STORED_HEIGHT are the size the frames were stored in (turned by a quarter, for example); they
go into the header and choose the cell width, and default to WIDTH and HEIGHT. Writes the plain
serialised form ("0ulm", six little-endian u32 fields, the cells) to OUT.
"""
import struct
import sys

BYTES = {"gray": 1, "yuv420p": 1, "rgb24": 3, "bgr24": 3, "bgra": 4}
RED = {"rgb24": 0, "bgr24": 2, "bgra": 2}


def frame_size(pixfmt, width, height):
    if pixfmt == "yuv420p":
        return width * height + 2 * ((width + 1) // 2) * ((height + 1) // 2)
    return width * height * BYTES[pixfmt]


def main():
    out, frames, pixfmt = sys.argv[1], sys.argv[2], sys.argv[3]
    width, height, columns, rows = (int(x) for x in sys.argv[4:8])
    sensitivity, value_range = float(sys.argv[8]), float(sys.argv[9])
    stored = (int(sys.argv[10]), int(sys.argv[11])) if len(sys.argv) > 11 else (width, height)
    data = open(frames, "rb").read()
    size = frame_size(pixfmt, width, height)
    previous, current = data[:size], data[size:2 * size]
    threshold = int((1.0 - sensitivity) * value_range + 1.0)
    step = BYTES[pixfmt]

    def difference(x, y):
        at = (y * width + x) * step
        if step == 1:
            return abs(previous[at] - current[at])
        red, blue = RED[pixfmt], 2 - RED[pixfmt]
        d = (299000 * (previous[at + red] - current[at + red]) + 587000 * (previous[at + 1] - current[at + 1]) +
             114000 * (previous[at + blue] - current[at + blue]))
        return abs(d) // 1000000

    cell_width = -(-stored[0] // columns)
    cell_height = -(-stored[1] // rows)
    most = cell_width * cell_height
    encoding = 1 if most < 256 else 2 if most < 65536 else 4
    cells = []
    for r in range(rows):
        y0, y1 = (r * height + rows // 2) // rows, ((r + 1) * height + rows // 2) // rows
        for c in range(columns):
            x0, x1 = (c * width + columns // 2) // columns, ((c + 1) * width + columns // 2) // columns
            count = sum(1 for y in range(y0, y1) for x in range(x0, x1) if difference(x, y) >= threshold)
            cells.append(count & ((1 << (8 * encoding)) - 1))
    header = b"0ulm" + struct.pack("<6I", columns, rows, stored[0], stored[1], int(sensitivity * 65535.0), encoding)
    body = struct.pack("<%d%s" % (len(cells), {1: "B", 2: "H", 4: "I"}[encoding]), *cells)
    open(out, "wb").write(header + body)


if __name__ == "__main__":
    main()
