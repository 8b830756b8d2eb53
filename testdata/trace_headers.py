"""Reads what FFmpeg's trace_headers bitstream filter prints for a stream.

Used by the codec folders' trace_expected.py scripts (testdata/h264, testdata/h265, testdata/av1),
which turn the elements into the values the parsers' tests expect.
"""
import re
import subprocess

PREFIX = re.compile(r"\[trace_headers @ [0-9a-fx]+\] (.*)$")
# Bit position, name, the bits as read (empty for a value FFmpeg derives) and the value.
ELEMENT = re.compile(r"^(\d+)\s+(\S+)\s+([01]*)\s+=\s+(-?\d+)\s*$")


class Element:
    def __init__(self, position, name, bits, value):
        self.position = position
        self.name = name
        self.bits = bits
        self.value = value

    @property
    def base(self):
        """The name without its subscripts: ref_frame_idx[2] is ref_frame_idx."""
        return self.name.split("[")[0]


def events(path):
    """The stream's packets in order: ("packet", text), ("section", title) and ("element", Element).

    The extradata section that the demuxer puts in front (a second copy of the parameter sets or
    the sequence header) is left out.
    """
    trace = subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-i", path, "-c", "copy", "-bsf:v",
                            "trace_headers", "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
    in_packets = False
    for line in trace.splitlines():
        match = PREFIX.search(line)
        if match is None:
            continue
        text = match.group(1).strip()
        if text.startswith("Packet:"):
            in_packets = True
            yield ("packet", text)
            continue
        if not in_packets:
            continue
        element = ELEMENT.match(text)
        if element is None:
            yield ("section", text)
        else:
            yield ("element", Element(int(element.group(1)), element.group(2), element.group(3),
                                      int(element.group(4))))
