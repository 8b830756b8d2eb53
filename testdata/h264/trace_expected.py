#!/usr/bin/env python3
"""Prints, for every NAL unit of an H.264 Annex B file, the syntax element values that FFmpeg's
trace_headers bitstream filter reads, under the names the parser's tests give them.

Usage: trace_expected.py STREAM.264

Output, one NAL unit after the other in stream order:
    unit NAL_UNIT_TYPE NAL_REF_IDC
    NAME VALUE
    ...
Only the elements the parser keeps are printed. SEI messages are numbered within their unit
(sei[0].payloadType); HRD elements carry nal_hrd. or vcl_hrd.; scaling lists are printed as the
values their delta_scale elements give (scaling4x4[i][j], scaling8x8[i][j], useDefault4x4[i]).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import trace_headers  # noqa: E402

# FFmpeg's names that differ from the parser's.
RENAMED = {
    "max_num_ref_frames": "num_ref_frames",
    "gaps_in_frame_num_allowed_flag": "gaps_in_frame_num_value_allowed_flag",
    "max_num_reorder_frames": "num_reorder_frames",
    "bottom_field_pic_order_in_frame_present_flag": "pic_order_present_flag",
    "num_ref_idx_l0_default_active_minus1": "num_ref_idx_l0_active_minus1",
    "num_ref_idx_l1_default_active_minus1": "num_ref_idx_l1_active_minus1",
    "ref_pic_list_modification_flag_l0": "ref_pic_list_reordering_flag_l0",
    "ref_pic_list_modification_flag_l1": "ref_pic_list_reordering_flag_l1",
}

SPS = set("""profile_idc constraint_set0_flag constraint_set1_flag constraint_set2_flag constraint_set3_flag
level_idc seq_parameter_set_id chroma_format_idc separate_colour_plane_flag bit_depth_luma_minus8
bit_depth_chroma_minus8 qpprime_y_zero_transform_bypass_flag seq_scaling_matrix_present_flag
seq_scaling_list_present_flag log2_max_frame_num_minus4 pic_order_cnt_type log2_max_pic_order_cnt_lsb_minus4
delta_pic_order_always_zero_flag offset_for_non_ref_pic offset_for_top_to_bottom_field
num_ref_frames_in_pic_order_cnt_cycle offset_for_ref_frame num_ref_frames gaps_in_frame_num_value_allowed_flag
pic_width_in_mbs_minus1 pic_height_in_map_units_minus1 frame_mbs_only_flag mb_adaptive_frame_field_flag
direct_8x8_inference_flag frame_cropping_flag frame_crop_left_offset frame_crop_right_offset
frame_crop_top_offset frame_crop_bottom_offset vui_parameters_present_flag
aspect_ratio_info_present_flag aspect_ratio_idc sar_width sar_height overscan_info_present_flag
overscan_appropriate_flag video_signal_type_present_flag video_format video_full_range_flag
colour_description_present_flag colour_primaries transfer_characteristics matrix_coefficients
chroma_loc_info_present_flag chroma_sample_loc_type_top_field chroma_sample_loc_type_bottom_field
timing_info_present_flag num_units_in_tick time_scale fixed_frame_rate_flag nal_hrd_parameters_present_flag
vcl_hrd_parameters_present_flag low_delay_hrd_flag pic_struct_present_flag bitstream_restriction_flag
motion_vectors_over_pic_boundaries_flag max_bytes_per_pic_denom max_bits_per_mb_denom
log2_max_mv_length_horizontal log2_max_mv_length_vertical num_reorder_frames max_dec_frame_buffering""".split())

HRD = set("""cpb_cnt_minus1 bit_rate_scale cpb_size_scale bit_rate_value_minus1 cpb_size_value_minus1 cbr_flag
initial_cpb_removal_delay_length_minus1 cpb_removal_delay_length_minus1 dpb_output_delay_length_minus1
time_offset_length""".split())

PPS = set("""pic_parameter_set_id seq_parameter_set_id entropy_coding_mode_flag pic_order_present_flag
num_slice_groups_minus1 slice_group_map_type run_length_minus1 top_left bottom_right
slice_group_change_direction_flag slice_group_change_rate_minus1 pic_size_in_map_units_minus1 slice_group_id
num_ref_idx_l0_active_minus1 num_ref_idx_l1_active_minus1 weighted_pred_flag weighted_bipred_idc
pic_init_qp_minus26 pic_init_qs_minus26 chroma_qp_index_offset deblocking_filter_control_present_flag
constrained_intra_pred_flag redundant_pic_cnt_present_flag transform_8x8_mode_flag
pic_scaling_matrix_present_flag pic_scaling_list_present_flag second_chroma_qp_index_offset""".split())

SLICE = set("""first_mb_in_slice slice_type pic_parameter_set_id frame_num field_pic_flag bottom_field_flag idr_pic_id
pic_order_cnt_lsb delta_pic_order_cnt_bottom delta_pic_order_cnt redundant_pic_cnt direct_spatial_mv_pred_flag
num_ref_idx_active_override_flag num_ref_idx_l0_active_minus1 num_ref_idx_l1_active_minus1
ref_pic_list_reordering_flag_l0 ref_pic_list_reordering_flag_l1 cabac_init_idc slice_qp_delta sp_for_switch_flag
slice_qs_delta disable_deblocking_filter_idc slice_alpha_c0_offset_div2 slice_beta_offset_div2
slice_group_change_cycle""".split())

SEI = set("""seq_parameter_set_id initial_cpb_removal_delay initial_cpb_removal_delay_offset cpb_removal_delay
dpb_output_delay pic_struct clock_timestamp_flag ct_type nuit_field_based_flag counting_type full_timestamp_flag
discontinuity_flag cnt_dropped_flag n_frames seconds_value minutes_value hours_value seconds_flag minutes_flag
hours_flag time_offset uuid_iso_iec_11578 user_data_payload_byte recovery_frame_cnt exact_match_flag
broken_link_flag changing_slice_group_idc""".split())

KEPT = {7: SPS | HRD, 8: PPS, 1: SLICE, 5: SLICE, 6: SEI}


class Unit:
    def __init__(self):
        self.header = {}
        self.fields = []
        self.hrd = None
        self.lists = None  # [index, deltas] of the scaling list being read
        self.message = -1
        self.pending_ff = 0
        self.clock = 0

    def finish_list(self):
        if self.lists is None:
            return
        index, deltas = self.lists
        self.lists = None
        size = 16 if index < 6 else 64
        kind, slot = ("4x4", index) if index < 6 else ("8x8", index - 6)
        last, nxt, used = 8, 8, 0
        for j in range(size):
            if nxt != 0:
                nxt = (last + deltas[used] + 256) % 256
                used += 1
                if j == 0:
                    self.fields.append((f"useDefault{kind}[{slot}]", 1 if nxt == 0 else 0))
            value = last if nxt == 0 else nxt
            self.fields.append((f"scaling{kind}[{slot}][{j}]", value))
            last = value
        assert used == len(deltas), "delta_scale count"

    def add(self, name, value):
        base = name.split("[")[0]
        if base == "delta_scale":
            self.lists[1].append(value)
            return
        self.finish_list()
        if base in ("forbidden_zero_bit", "nal_ref_idc", "nal_unit_type"):
            self.header[base] = value
            return
        unit_type = self.header.get("nal_unit_type")
        if base in ("seq_scaling_list_present_flag", "pic_scaling_list_present_flag") and value == 1:
            self.lists = [int(name[name.index("[") + 1:-1]), []]
        if unit_type == 6:
            self.add_sei(name, base, value)
            return
        name = RENAMED.get(name, name)
        base = RENAMED.get(base, base)
        if base == "nal_hrd_parameters_present_flag":
            self.hrd = "nal_hrd."
        elif base == "vcl_hrd_parameters_present_flag":
            self.hrd = "vcl_hrd."
        if unit_type == 7 and base in HRD:
            name = self.hrd + name
        if base in KEPT.get(unit_type, ()):
            self.fields.append((name, value))
        elif base == "constraint_set4_flag":
            self.reserved = value << 3
        elif base == "constraint_set5_flag":
            self.reserved |= value << 2
        elif base == "reserved_zero_2bits":
            self.fields.append(("reserved_zero_4bits", self.reserved | value))

    def add_sei(self, name, base, value):
        if base == "ff_byte":
            self.pending_ff += 1
        elif base == "last_payload_type_byte":
            self.message += 1
            self.fields.append((f"sei[{self.message}].payloadType", self.pending_ff * 255 + value))
            self.pending_ff = 0
        elif base == "last_payload_size_byte":
            self.fields.append((f"sei[{self.message}].payloadSize", self.pending_ff * 255 + value))
            self.pending_ff = 0
        elif base in SEI:
            if base == "clock_timestamp_flag":
                self.clock = int(name[name.index("[") + 1:-1])
            elif base in ("ct_type", "nuit_field_based_flag", "counting_type", "full_timestamp_flag",
                          "discontinuity_flag", "cnt_dropped_flag", "n_frames", "seconds_value", "minutes_value",
                          "hours_value", "seconds_flag", "minutes_flag", "hours_flag", "time_offset"):
                name = f"clock[{self.clock}].{name}"
            self.fields.append((f"sei[{self.message}].{name}", value))


def main():
    units = []
    for kind, event in trace_headers.events(sys.argv[1]):
        if kind != "element":
            continue
        if event.name == "forbidden_zero_bit":
            units.append(Unit())
        units[-1].add(event.name, event.value)
    out = []
    for unit in units:
        unit.finish_list()
        out.append(f"unit {unit.header['nal_unit_type']} {unit.header['nal_ref_idc']}")
        # Later values replace earlier ones: a VCL buffering period replaces the NAL delays.
        fields = dict(unit.fields)
        out.extend(f"{name} {value}" for name, value in fields.items())
    print("\n".join(out))


if __name__ == "__main__":
    main()
