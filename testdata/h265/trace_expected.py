#!/usr/bin/env python3
"""Prints, for every NAL unit of an H.265 Annex B file, what the light H.265 parser must read of
it, from the syntax elements that FFmpeg's trace_headers bitstream filter prints.

Usage: trace_expected.py STREAM.265

Output, one NAL unit after the other in stream order:
    unit NAL_UNIT_TYPE NUH_LAYER_ID
    NAME VALUE
    ...
Names are those of the parser's result. The profile's 32 compatibility flags and its 43
constraint bits are printed as one number each, the first bit read the most significant; the
picture size is the luma size less the conformance window; max_dec_pic_buffering is 1 + the
largest vps_max_dec_pic_buffering_minus1 of a VPS.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import trace_headers  # noqa: E402

VPS, SPS, PPS = 32, 33, 34
SLICES = set(range(0, 10)) | set(range(16, 22))

SAME = {
    "general_profile_space": "profile_space",
    "general_tier_flag": "tier_flag",
    "general_profile_idc": "profile_idc",
    "general_progressive_source_flag": "progressive_source_flag",
    "general_interlaced_source_flag": "interlaced_source_flag",
    "general_non_packed_constraint_flag": "non_packed_constraint_flag",
    "general_frame_only_constraint_flag": "frame_only_constraint_flag",
    "general_level_idc": "level_idc",
    "vps_video_parameter_set_id": "parameter_set_id",
    "sps_video_parameter_set_id": "parameter_set_id",
    "pps_pic_parameter_set_id": "parameter_set_id",
    "vps_max_sub_layers_minus1": "max_sub_layers_minus1",
    "sps_max_sub_layers_minus1": "max_sub_layers_minus1",
    "vps_temporal_id_nesting_flag": "temporal_id_nesting_flag",
    "sps_temporal_id_nesting_flag": "temporal_id_nesting_flag",
    "chroma_format_idc": "chroma_format_idc",
    "bit_depth_luma_minus8": "bit_depth_luma_minus8",
    "bit_depth_chroma_minus8": "bit_depth_chroma_minus8",
    "slice_pic_parameter_set_id": "referenced_pps_id",
}


class Unit:
    def __init__(self):
        self.type = None
        self.layer = None
        self.fields = {}
        self.compatibility = ""
        # The bits after general_frame_only_constraint_flag: 43 constraint bits, then inbld.
        self.constraints = None
        # Every element by name, for the values derived from several.
        self.elements = {}

    def add(self, element):
        name, base = element.name, element.base
        self.elements[name] = element.value
        if name == "nal_unit_type":
            self.type = element.value
            return
        if name == "nuh_layer_id":
            self.layer = element.value
            return
        if self.constraints is not None:
            if len(self.constraints) < 43:
                self.constraints += element.bits
                assert len(self.constraints) <= 43, "constraint bits"
                return
            self.fields["inbld_flag"] = element.value
            self.constraints_done()
        if base == "general_profile_compatibility_flag":
            self.compatibility += element.bits
        elif name == "general_frame_only_constraint_flag":
            self.constraints = ""
        if name in SAME:
            self.fields.setdefault(SAME[name], element.value)
        if name == "first_slice_segment_in_pic_flag":
            self.fields["slice_position"] = 0 if element.value else 1

    def constraints_done(self):
        self.fields["constraint_flags"] = int(self.constraints, 2)
        self.fields["profile_compatibility_flags"] = int(self.compatibility, 2)
        self.constraints = None

    def finish(self):
        e = self.elements
        if self.type == VPS:
            buffering = [v for k, v in e.items() if k.startswith("vps_max_dec_pic_buffering_minus1[")]
            self.fields["max_dec_pic_buffering"] = 1 + max(buffering)
        if self.type == SPS and "pic_width_in_luma_samples" in e:
            chroma = e["chroma_format_idc"]
            sub_width = 2 if chroma in (1, 2) else 1
            sub_height = 2 if chroma == 1 else 1
            left, right, top, bottom = (e.get("conf_win_%s_offset" % side, 0) for side in
                                        ("left", "right", "top", "bottom"))
            self.fields["width"] = e["pic_width_in_luma_samples"] - sub_width * (left + right)
            self.fields["height"] = e["pic_height_in_luma_samples"] - sub_height * (top + bottom)


def main():
    units = []
    for kind, event in trace_headers.events(sys.argv[1]):
        if kind != "element":
            continue
        if event.name == "forbidden_zero_bit":
            units.append(Unit())
        units[-1].add(event)
    out = []
    for unit in units:
        unit.finish()
        out.append(f"unit {unit.type} {unit.layer}")
        out.extend(f"{name} {value}" for name, value in unit.fields.items())
    print("\n".join(out))


if __name__ == "__main__":
    main()
