#!/usr/bin/env python3
"""Writes audio stream packets of ffmpeg-made audio, and ffmpeg's own decoding of it, into the
folder given as argument.

ffmpeg makes one second of a 440 Hz tone in each kind below; the packets around it are laid out by
make_packets.py's audio layout, so the tests compare what the chain's audio decoders hand out
against bytes that neither they nor the library made.
Files: <kind>_<index>.bin, packet i stamped T0 + i times its length in ms (MP2 and AAC: the
frames' own times, truncated); <kind>.s16 ffmpeg's 16-bit decoding at the stream's own rate and
channels; <kind>_16k.s16 the same resampled by ffmpeg to 16 kHz mono.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GenericByteData"))
import make_packets  # noqa: E402

T0 = 1700000000000  # milliseconds since 1970

# kind: ffmpeg's encoding, its raw input format, codec, sub-format, rate, channels, packet bytes
KINDS = {
    "mulaw": (["-ac", "1", "-ar", "8000", "-f", "mulaw"], ["-f", "mulaw", "-ar", "8000", "-ac", "1"], 3, 1, 8000,
              1, 160),
    "alaw": (["-ac", "1", "-ar", "8000", "-f", "alaw"], ["-f", "alaw", "-ar", "8000", "-ac", "1"], 3, 2, 8000, 1,
             160),
    "g726": (["-ac", "1", "-ar", "8000", "-acodec", "g726le", "-code_size", "4", "-f", "g726le"],
             ["-f", "g726le", "-code_size", "4", "-sample_rate", "8000"], 9, 3, 8000, 1, 80),
    "pcm": (["-ac", "1", "-ar", "8000", "-f", "s16le"], ["-f", "s16le", "-ar", "8000", "-ac", "1"], 1, 0, 8000, 1,
            320),
    "pcm_stereo": (["-ac", "2", "-ar", "16000", "-f", "s16le"], ["-f", "s16le", "-ar", "16000", "-ac", "2"], 1, 0,
                   16000, 2, 1280),
    # 1 ms a packet: too little to reach through a resampler to 8 kHz at once.
    "pcm_48k": (["-ac", "1", "-ar", "48000", "-f", "s16le"], ["-f", "s16le", "-ar", "48000", "-ac", "1"], 1, 0,
                48000, 1, 96),
    "mp2": (["-ac", "2", "-ar", "48000", "-acodec", "mp2", "-b:a", "128k", "-f", "mp2"], ["-f", "mp3"], 16, 2, 48000,
            2, 384),
    "aac": (["-ac", "1", "-ar", "16000", "-c:a", "aac", "-f", "adts"], ["-f", "aac"], 18, 0, 16000, 1, None),
}


def run(arguments, data=None):
    return subprocess.run(["ffmpeg", "-v", "error", "-nostdin"] + arguments, input=data, check=True,
                          stdout=subprocess.PIPE).stdout


def adts_frames(data):
    frames = []
    at = 0
    while at + 7 <= len(data):
        length = ((data[at + 3] & 3) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5)
        frames.append(data[at:at + length])
        at += length
    return frames


def main():
    folder = sys.argv[1]
    for kind, (encode, raw, codec, sub_format, rate, channels, size) in KINDS.items():
        stream = run(["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=%d:duration=1" % rate] + encode + ["-"])
        if size is None:
            frames = adts_frames(stream)
            samples = 1024
        else:
            frames = [stream[i:i + size] for i in range(0, len(stream) - size + 1, size)]
            samples = 1152 if codec == 16 else size * 8 // {3: 8, 9: 4, 1: 16 * channels}[codec]
        for index, frame in enumerate(frames):
            make_packets.T1 = T0 + index * samples * 1000 // rate
            packet = make_packets.audio(frame, seq=index, codec=codec, frames=samples, channels=channels, bits=16,
                                        rate=rate, parameter=sub_format)
            with open(os.path.join(folder, "%s_%03d.bin" % (kind, index)), "wb") as out:
                out.write(packet)
        whole = b"".join(frames)
        with open(os.path.join(folder, kind + ".s16"), "wb") as out:
            out.write(run(raw + ["-i", "-", "-f", "s16le", "-"], whole))
        with open(os.path.join(folder, kind + "_16k.s16"), "wb") as out:
            out.write(run(raw + ["-i", "-", "-ac", "1", "-ar", "16000", "-f", "s16le", "-"], whole))


if __name__ == "__main__":
    main()
