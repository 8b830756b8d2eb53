#!/usr/bin/env python3
"""Prints, for every temporal unit of an AV1 low-overhead (OBU) file, what the AV1 parser must
read of it, from the syntax elements that FFmpeg's trace_headers bitstream filter prints.

Usage: trace_expected.py STREAM.obu

Output, one temporal unit after the other:
    unit
    sequence                      (for each sequence header of the unit)
    NAME VALUE                    every element of the sequence header as FFmpeg names it
    frame                         (for each frame header or frame OBU of the unit)
    NAME VALUE                    obu_type, show_existing_frame, frame_type, show_frame,
                                  refresh_frame_flags, order_hint, UpscaledWidth, FrameHeight,
                                  RenderWidth, RenderHeight
Values the stream leaves out are those the AV1 standard infers: the refresh flags of a shown
key frame, the type and order hint of a frame shown again, the sizes of the sequence or of the
reference a frame takes them from. A frame shown again has the sizes of its reference slot.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import trace_headers  # noqa: E402

KEY_FRAME, SWITCH_FRAME = 0, 3
ALL_FRAMES = 0xFF


class Slots:
    def __init__(self):
        self.type = [0] * 8
        self.order_hint = [0] * 8
        # UpscaledWidth, FrameHeight, RenderWidth, RenderHeight.
        self.sizes = [(0, 0, 0, 0)] * 8


def frame_values(obu_type, e, sequence, slots):
    """The values of one frame header, given its elements by name; refreshes the slots."""
    out = {"obu_type": obu_type}
    existing = e.get("show_existing_frame", 0)
    out["show_existing_frame"] = existing
    if existing:
        slot = e["frame_to_show_map_idx"]
        out["frame_type"] = slots.type[slot]
        out["show_frame"] = 1
        out["refresh_frame_flags"] = ALL_FRAMES if slots.type[slot] == KEY_FRAME else 0
        out["order_hint"] = slots.order_hint[slot]
        sizes = slots.sizes[slot]
    else:
        frame_type = e.get("frame_type", KEY_FRAME)
        show = e.get("show_frame", 1)
        out["frame_type"] = frame_type
        out["show_frame"] = show
        shown_key = frame_type == KEY_FRAME and show
        if shown_key:
            slots.order_hint = [0] * 8
        refresh = ALL_FRAMES if frame_type == SWITCH_FRAME or shown_key else e["refresh_frame_flags"]
        out["refresh_frame_flags"] = refresh
        out["order_hint"] = e.get("order_hint", 0)
        found = [i for i in range(7) if e.get("found_ref[%d]" % i, 0)]
        if found:
            sizes = slots.sizes[e["ref_frame_idx[%d]" % found[0]]]
        else:
            width = e.get("frame_width_minus_1", sequence["max_frame_width_minus_1"]) + 1
            height = e.get("frame_height_minus_1", sequence["max_frame_height_minus_1"]) + 1
            if e.get("render_and_frame_size_different", 0):
                sizes = (width, height, e["render_width_minus_1"] + 1, e["render_height_minus_1"] + 1)
            else:
                sizes = (width, height, width, height)
        for i in range(8):
            if refresh >> i & 1:
                slots.type[i] = frame_type
                slots.order_hint[i] = out["order_hint"]
                slots.sizes[i] = sizes
    out.update(zip(("UpscaledWidth", "FrameHeight", "RenderWidth", "RenderHeight"), sizes))
    return out


def main():
    units = []
    sequence = {}
    slots = Slots()
    section = None
    obu_type = None
    elements = {}

    def finish():
        nonlocal section, elements
        if section == "Sequence Header":
            sequence.clear()
            sequence.update(elements)
            units[-1].append(("sequence", list(elements.items())))
        elif section == "Frame Header":
            units[-1].append(("frame", list(frame_values(obu_type, elements, sequence, slots).items())))
        section, elements = None, {}

    for kind, event in trace_headers.events(sys.argv[1]):
        if kind == "packet":
            finish()
            units.append([])
        elif kind == "section":
            finish()
            section = event
        elif section == "OBU header":
            if event.name == "obu_type":
                obu_type = event.value
        else:
            elements[event.name] = event.value
    finish()
    out = []
    for unit in units:
        out.append("unit")
        for title, values in unit:
            out.append(title)
            out.extend(f"{name} {value}" for name, value in values)
    print("\n".join(out))


if __name__ == "__main__":
    main()
