#!/usr/bin/env python3
"""Writes audio stream packets of ffmpeg-made audio into the folder given as argument.

ffmpeg makes two seconds of a 440 Hz tone as G.711 (mu-law, 8 kHz mono) and as 16-bit stereo
PCM at 8 kHz; the packets around it are laid out by make_packets.py's audio layout, so the tests
compare what the audio toolkit hands on against bytes that neither it nor the library made.
Files: <kind>_<index>.bin, packet i stamped T0 + i times its length.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GenericByteData"))
import make_packets  # noqa: E402

T0 = 1700000000000  # milliseconds since 1970


def tone(sample_format, channels):
    return subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2",
         "-ac", str(channels), "-f", sample_format, "-"],
        check=True, stdout=subprocess.PIPE).stdout


def write(folder, kind, data, milliseconds, frame_bytes, codec, channels, bits):
    frames = 8 * milliseconds
    size = frames * frame_bytes
    for index in range(len(data) // size):
        make_packets.T1 = T0 + index * milliseconds
        packet = make_packets.audio(data[index * size:(index + 1) * size], seq=index, codec=codec, frames=frames,
                                    channels=channels, bits=bits, rate=8000)
        with open(os.path.join(folder, "%s_%03d.bin" % (kind, index)), "wb") as out:
            out.write(packet)


def main():
    folder = sys.argv[1]
    mulaw = tone("mulaw", 1)
    pcm = tone("s16le", 2)
    write(folder, "g711_20", mulaw, 20, 1, 3, 1, 8)
    write(folder, "g711_100", mulaw, 100, 1, 3, 1, 8)
    write(folder, "pcm_100", pcm, 100, 4, 1, 2, 16)


if __name__ == "__main__":
    main()
