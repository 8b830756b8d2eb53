#!/usr/bin/env python3
"""Makes a coded stream with ffmpeg and cuts it into video stream packets (type 16).

Usage: make_gop_packets.py FOLDER CODEC [--groups=idr] [ENCODER OPTIONS...]

CODEC is h264, h265 or mjpeg. The stream is encoded into a container that carries times (MPEG-TS
for H.264 and H.265, Matroska for MJPEG) and copied unchanged into the raw elementary stream
"stream.raw"; `ffprobe -show_packets` of the container gives each packet's size, decode time and
key flag, in the order of the raw stream. A GOP begins at every key packet; with --groups=idr
only at the packets that hold an IDR picture, the others (H.264 recovery points, H.265 CRA
pictures) staying inside their GOP without the key flag. Frames carry their decode time: with B-frames the presentation times
of a stream in decode order go back and forth. Writes into FOLDER:
  packets.bin  the packets laid out with Python's struct module, one after the other
  expected.txt one line per GOP as ffprobe sees it:
               frames offset length begin_ms end_next_ms end_last_ms width height
               (offset and length of the GOP's bytes in stream.raw; end_next_ms is the next
               GOP's begin, or the last frame + 1 ms for the last GOP; times in ms since 1970)
  blocks.bin   one video block per GOP, laid out with struct as well: its frames end to end,
               begin at the key frame, end at the last frame (flag bit 1 set), the size ffprobe
               gives, third image word 3
  frames.txt   one line per packet as ffprobe sees it: size key(0/1) ms sequence_number
"""
import json
import os
import struct
import subprocess
import sys

START_MS = 1700000000000
CODECS = {"h264": (10, "mpegts", "h264"), "h265": (14, "mpegts", "hevc"), "mjpeg": (1, "matroska", "mjpeg")}
# The block type of each codec number used here.
BLOCK_TYPES = {10: 10, 14: 13, 1: 1}


def nal_types(payload, codec):
    """The NAL unit types of the Annex B bytes."""
    types = []
    at = payload.find(b"\x00\x00\x01")
    while at >= 0 and at + 3 < len(payload):
        header = payload[at + 3]
        types.append(header & 0x1F if codec == "h264" else (header >> 1) & 0x3F)
        at = payload.find(b"\x00\x00\x01", at + 3)
    return types


def holds_idr(payload, codec):
    idr = {5} if codec == "h264" else {19, 20}
    return any(t in idr for t in nal_types(payload, codec))


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def main():
    folder, codec = sys.argv[1], sys.argv[2]
    options = sys.argv[3:]
    idr_groups = options[:1] == ["--groups=idr"]
    if idr_groups:
        options = options[1:]
    number, container, raw_format = CODECS[codec]
    contained = os.path.join(folder, "stream.container")
    raw = os.path.join(folder, "stream.raw")
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
        "testsrc2=size=320x240:rate=25", "-frames:v", "60", "-pix_fmt", "yuvj420p" if codec == "mjpeg" else "yuv420p",
        *options, "-f", container, contained)
    run("ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", contained, "-c", "copy",
        "-f", raw_format, raw)
    probe = json.loads(run("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_packets", "-show_streams",
                           "-of", "json", contained))
    stream = probe["streams"][0]
    num, den = (int(x) for x in stream["time_base"].split("/"))
    data = open(raw, "rb").read()

    packets = []
    offset = 0
    for p in probe["packets"]:
        size = int(p["size"])
        dts = int(p["dts"] if p.get("dts", "N/A") != "N/A" else p["pts"])
        key = "K" in p["flags"]
        if idr_groups:
            key = holds_idr(data[offset:offset + size], codec)
        packets.append({"offset": offset, "size": size, "ms": START_MS + dts * 1000 * num // den, "key": key})
        offset += size
    assert offset == len(data), "packet sizes do not add up to the raw stream"
    assert packets[0]["key"]

    out = bytearray()
    begin = None
    for sequence, p in enumerate(packets):
        if p["key"]:
            begin = p["ms"]
        payload = data[p["offset"]:p["offset"] + p["size"]]
        flags = 0x0001 if p["key"] else 0
        # Sequence begin at byte 12, frame time at byte 20.
        out += struct.pack(">HIHHHQQ4x", 16, 32 + len(payload), number, sequence & 0xFFFF, flags, begin, p["ms"])
        out += payload
    open(os.path.join(folder, "packets.bin"), "wb").write(out)

    keys = [i for i, p in enumerate(packets) if p["key"]] + [len(packets)]
    blocks = bytearray()
    for first, after in zip(keys, keys[1:]):
        gop = packets[first:after]
        payload = b"".join(data[p["offset"]:p["offset"] + p["size"]] for p in gop)
        # Type, extension length, flags (bit 1: the end is the last frame's time), payload length,
        # begin, end, width, height, third image word, frame count.
        blocks += struct.pack(">HHIIQQHHHH", BLOCK_TYPES[number], 0, 0x2, len(payload), gop[0]["ms"], gop[-1]["ms"],
                              stream["width"], stream["height"], 3, len(gop))
        blocks += payload
    open(os.path.join(folder, "blocks.bin"), "wb").write(blocks)
    with open(os.path.join(folder, "frames.txt"), "w") as frames:
        for sequence, p in enumerate(packets):
            frames.write("%d %d %d %d\n" % (p["size"], 1 if p["key"] else 0, p["ms"], sequence & 0xFFFF))

    with open(os.path.join(folder, "expected.txt"), "w") as expected:
        for first, after in zip(keys, keys[1:]):
            last = packets[after - 1]
            end_next = packets[after]["ms"] if after < len(packets) else last["ms"] + 1
            length = last["offset"] + last["size"] - packets[first]["offset"]
            expected.write("%d %d %d %d %d %d %d %d\n" % (after - first, packets[first]["offset"], length,
                                                          packets[first]["ms"], end_next, last["ms"],
                                                          stream["width"], stream["height"]))


if __name__ == "__main__":
    main()
