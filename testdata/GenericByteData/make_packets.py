#!/usr/bin/env python3
"""Writes reference packets of the generic byte data format into the folder given as argument.

The packets are laid out from the header tables with Python's struct module alone, so the tests
compare the library's reading and writing against bytes it did not produce.
"""
import os
import struct
import sys

T1 = 1700000000123  # milliseconds since 1970
T2 = 1700000000456


def audio(payload=b"AUDIOPAY", seq=0x1234, codec=18, frames=1024, channels=2, bits=16, rate=48000, parameter=0x1210):
    header = struct.pack(">HIHHHQIBBIH10x", 32, 42 + len(payload), codec, seq, 0, T1, frames, channels, bits, rate,
                         parameter)
    assert len(header) == 42
    return header + payload


def metadata(payload=b"<event/>"):
    header = struct.pack(">HIHHHQ12x", 48, 32 + len(payload), 4, 0, 0, T2)
    assert len(header) == 32
    return header + payload


def video(payload=b"\x00\x00\x00\x01\x67\x42", flags=0x0001 | 0x10 | 0x20 | (2 << 6) | 0x100 | 0x400):
    # key frame, interlaced, field order, mode 2, flipped, quarter turn (orientation code 7)
    header = struct.pack(">HIHHHQQ4x", 16, 32 + len(payload), 10, 7, flags, T1, T2)
    assert len(header) == 32
    return header + payload


def block(extension=b"", payload=b"H264GOPBYTES", flags=0x2 | 0x10 | (1 << 6) | 0x200, count=3, end=T2):
    # end is the last image, interlaced, mode 1, mirrored (orientation code 2)
    header = struct.pack(">HHIIQQHHHH", 10, len(extension), flags, len(payload), T1, end, 1920, 1080, 3, count)
    assert len(header) == 36
    return header + extension + payload


def multi(packets, count):
    body = b"".join(packets)
    return struct.pack(">HIH8x", 0xFEF0, 16 + len(body), count) + body


def main():
    folder = sys.argv[1]
    packets = {
        "audio": audio(),
        "metadata": metadata(),
        "video": video(),
        "video_delta": video(flags=0x10),
        "block": block(),
        "block_extension": block(extension=b"EXTN"),
        "block_single": block(count=1, end=T1),
        "multi": multi([metadata(), audio(), block(), video()], 4),
        "multi_short": multi([metadata(), audio()], 3),
        "multi_audio_metadata": multi([metadata(), audio()], 2),
        # 100 ms of 16-bit stereo PCM at 8 kHz; payload byte i is i modulo 256.
        "audio_pcm_stereo": audio(bytes(b % 256 for b in range(3200)), codec=1, frames=800, rate=8000),
        # 20 ms of mono 8-bit audio at 1500 Hz: a skip of 1 ms is 1.5 frames.
        "audio_odd_rate": audio(bytes(30), codec=3, frames=30, channels=1, bits=8, rate=1500),
        "audio_codec14": audio(codec=14),
    }
    # A contained packet whose length field reaches past the multi packet's payload.
    broken = bytearray(metadata())
    struct.pack_into(">I", broken, 2, 4000)
    packets["multi_broken"] = multi([bytes(broken), audio()], 2)
    for name, data in packets.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
