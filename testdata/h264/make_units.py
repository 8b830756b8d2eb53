#!/usr/bin/env python3
"""Writes crafted H.264 NAL units, one Annex B file per case, into the folder given as argument.

The units are laid out bit by bit from the syntax tables of ITU-T H.264 (7.3.2.1 sequence
parameter set, 7.3.2.2 picture parameter set, 7.3.3 slice header, 7.3.2.3 and D.1 SEI), so the
parser's tests read values and edge cases that nothing of the parser produced: out-of-range
elements, scaling lists, slice groups, counts larger than their unit, cut-off units. A case file
may hold several units (parameter sets before the slice that uses them).
"""
import os
import sys


class Bits:
    def __init__(self):
        self.bits = []

    def u(self, n, value):
        for i in reversed(range(n)):
            self.bits.append((value >> i) & 1)
        return self

    def flag(self, value):
        return self.u(1, 1 if value else 0)

    def ue(self, value):
        if value == 0xFFFFFFFF:
            # The standard's code for 2^32 - 1 has a 33-bit suffix; a 32-bit reader takes 32 zeros,
            # a 1 and 32 ones for it.
            return self.u(32, 0).u(1, 1).u(32, 0xFFFFFFFF)
        code = value + 1
        n = code.bit_length() - 1
        return self.u(n, 0).u(n + 1, code)

    def se(self, value):
        return self.ue(2 * value - 1 if value > 0 else -2 * value)

    def raw(self, text):
        self.bits.extend(int(c) for c in text if c in "01")
        return self

    def rbsp(self, stop=True):
        bits = self.bits + ([1] if stop else [])
        while len(bits) % 8:
            bits.append(0)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def nal(unit_type, payload, ref_idc=3, four_byte=True):
    out = bytearray(b"\x00\x00\x00\x01" if four_byte else b"\x00\x00\x01")
    out.append((ref_idc << 5) | unit_type)
    zeros = 0
    for byte in payload:
        if zeros >= 2 and byte <= 3:
            out.append(3)
            zeros = 0
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return bytes(out)


HIGH_PROFILES = (100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135)

SPS_DEFAULTS = dict(profile_idc=100, level_idc=30, sps_id=0, chroma_format_idc=1, bit_depth_luma=0,
                    bit_depth_chroma=0, scaling_lists=None, log2_max_frame_num=0, poc_type=0, log2_poc_lsb=2,
                    poc_cycle=None, num_ref_frames=1, width_mbs=11, height_map_units=8, frame_mbs_only=1,
                    mbaff=0, direct_8x8=1, crop=None, vui=None)


def scaling_list(b, deltas):
    for delta in deltas:
        b.se(delta)


def sps_bits(**kw):
    p = dict(SPS_DEFAULTS, **kw)
    b = Bits().u(8, p["profile_idc"]).u(1, 1).u(1, 0).u(1, 0).u(1, 0).u(4, 0).u(8, p["level_idc"]).ue(p["sps_id"])
    if p["profile_idc"] in HIGH_PROFILES:
        b.ue(p["chroma_format_idc"])
        if p["chroma_format_idc"] == 3:
            b.flag(0)
        b.ue(p["bit_depth_luma"]).ue(p["bit_depth_chroma"]).flag(0)
        lists = p["scaling_lists"]
        b.flag(lists is not None)
        if lists is not None:
            for i in range(12 if p["chroma_format_idc"] == 3 else 8):
                b.flag(i in lists)
                if i in lists:
                    scaling_list(b, lists[i])
    b.ue(p["log2_max_frame_num"]).ue(p["poc_type"])
    if p["poc_type"] == 0:
        b.ue(p["log2_poc_lsb"])
    elif p["poc_type"] == 1:
        count, offsets = p["poc_cycle"]
        b.flag(0).se(-1).se(2).ue(count)
        for offset in offsets:
            b.se(offset)
    b.ue(p["num_ref_frames"]).flag(0).ue(p["width_mbs"] - 1).ue(p["height_map_units"] - 1).flag(p["frame_mbs_only"])
    if not p["frame_mbs_only"]:
        b.flag(p["mbaff"])
    b.flag(p["direct_8x8"])
    b.flag(p["crop"] is not None)
    if p["crop"] is not None:
        for offset in p["crop"]:
            b.ue(offset)
    b.flag(p["vui"] is not None)
    if p["vui"] is not None:
        p["vui"](b)
    return b


def sps(four_byte=True, **kw):
    return nal(7, sps_bits(**kw).rbsp(), four_byte=four_byte)


def hrd(b, cpb_cnt_minus1=0, entries=None, lengths=(23, 23, 23, 24)):
    b.ue(cpb_cnt_minus1).u(4, 1).u(4, 2)
    for rate, size, cbr in entries if entries is not None else [(1000 + i, 2000 + i, i % 2) for i in range(cpb_cnt_minus1 + 1)]:
        b.ue(rate).ue(size).flag(cbr)
    for length in lengths:
        b.u(5, length)


def vui(nal_hrd=None, vcl_hrd=None, pic_struct=0, restriction=None):
    def write(b):
        b.flag(0).flag(0).flag(0).flag(0)  # aspect ratio, overscan, video signal, chroma location
        b.flag(1).u(32, 1).u(32, 50).flag(1)  # timing
        for present in (nal_hrd, vcl_hrd):
            b.flag(present is not None)
            if present is not None:
                present(b)
        if nal_hrd is not None or vcl_hrd is not None:
            b.flag(0)
        b.flag(pic_struct)
        b.flag(restriction is not None)
        if restriction is not None:
            b.flag(1)
            for value in restriction:
                b.ue(value)
    return write


PPS_DEFAULTS = dict(pps_id=0, sps_id=0, cabac=1, pic_order_present=0, slice_groups=None, l0=0, l1=0, weighted_pred=0,
                    weighted_bipred=0, qp=0, qs=0, chroma_qp=0, deblocking=1, redundant=0, tail="", extra="")


def pps_bits(**kw):
    p = dict(PPS_DEFAULTS, **kw)
    b = Bits().ue(p["pps_id"]).ue(p["sps_id"]).flag(p["cabac"]).flag(p["pic_order_present"])
    groups = p["slice_groups"]
    if groups is None:
        b.ue(0)
    else:
        count, map_type, write = groups
        b.ue(count - 1).ue(map_type)
        write(b)
    b.ue(p["l0"]).ue(p["l1"]).flag(p["weighted_pred"]).u(2, p["weighted_bipred"]).se(p["qp"]).se(p["qs"])
    b.se(p["chroma_qp"]).flag(p["deblocking"]).flag(0).flag(p["redundant"])
    if callable(p["tail"]):
        p["tail"](b)
    return b.raw(p["extra"])


def pps(four_byte=True, **kw):
    return nal(8, pps_bits(**kw).rbsp(), four_byte=four_byte)


def pps_tail(transform, lists=None, second_chroma=0):
    def write(b):
        b.flag(transform).flag(lists is not None)
        if lists is not None:
            count, present = lists
            for i in range(count):
                b.flag(i in present)
                if i in present:
                    scaling_list(b, present[i])
        b.se(second_chroma)
    return write


def slice_unit(unit_type=5, ref_idc=3, slice_type=7, pps_id=0, frame_num=0, frame_num_bits=4, field=None, idr_pic_id=0,
               poc_lsb=0, poc_bits=6, override=None, reorder=(), marking=None, qp_delta=-3, deblocking=(0, 1, -2),
               cycle=None, weights=None, redundant=None, direct=1, partition=None, four_byte=True):
    """field: None for a frame-only sequence, else (field_pic_flag, bottom_field_flag); override: None or
    (l0, l1); reorder: per list a tuple of (idc, value) commands or None; marking: None or the list of
    (operation, values) of an adaptive marking; deblocking: (idc, alpha, beta) or None; cycle: (bits, value)."""
    b = Bits().ue(0).ue(slice_type).ue(pps_id).u(frame_num_bits, frame_num)
    if field is not None:
        b.flag(field[0])
        if field[0]:
            b.flag(field[1])
    if unit_type == 5:
        b.ue(idr_pic_id)
    b.u(poc_bits, poc_lsb)
    if redundant is not None:
        b.ue(redundant)
    kind = slice_type % 5
    if kind == 1:
        b.flag(direct)
    if kind in (0, 1, 3):
        b.flag(override is not None)
        if override is not None:
            b.ue(override[0])
            if kind == 1:
                b.ue(override[1])
    if kind not in (2, 4):
        for commands in (reorder[0] if reorder else None,) + ((reorder[1] if len(reorder) > 1 else None,) if kind == 1 else ()):
            b.flag(commands is not None)
            if commands is not None:
                for idc, value in commands:
                    b.ue(idc)
                    if value is not None:
                        b.ue(value)
    if weights is not None:
        weights(b)
    if ref_idc != 0:
        if unit_type == 5:
            b.flag(0).flag(0)
        else:
            b.flag(marking is not None)
            if marking is not None:
                for operation, values in marking:
                    b.ue(operation)
                    for value in values:
                        b.ue(value)
    if kind not in (2, 4):
        b.ue(0)  # cabac_init_idc
    b.se(qp_delta)
    if deblocking is not None:
        b.ue(deblocking[0])
        if deblocking[0] != 1:
            b.se(deblocking[1]).se(deblocking[2])
    if cycle is not None:
        b.u(cycle[0], cycle[1])
    if partition is not None:
        b.ue(partition)
    return nal(unit_type, b.rbsp(), ref_idc=ref_idc, four_byte=four_byte)


def sei(*messages, four_byte=True):
    """messages: (payload_type, write) or (payload_type, write, declared_size); the size defaults to the
    payload's bytes after its alignment bits."""
    b = Bits()
    for message in messages:
        payload_type, write = message[0], message[1]
        payload = Bits()
        write(payload)
        if len(payload.bits) % 8:
            payload.u(1, 1)
            while len(payload.bits) % 8:
                payload.u(1, 0)
        size = message[2] if len(message) > 2 else len(payload.bits) // 8
        for value in (payload_type, size):
            while value >= 255:
                b.u(8, 255)
                value -= 255
            b.u(8, value)
        b.bits.extend(payload.bits)
    return nal(6, b.rbsp(), ref_idc=0, four_byte=four_byte)


def payload_bytes(data):
    def write(b):
        for byte in data:
            b.u(8, byte)
    return write


UUID = bytes(range(0xA0, 0xB0))
HIGH_LIST = [2, -1, 3, 0, 0, 5, -4, 1, 1, 1, 0, 0, 2, 2, -2, 7]  # values 10 9 12 12 12 17 13 14 15 16 16 16 18 20 18 25
LIST_8X8 = [(i % 5) - 2 for i in range(64)]


def cases():
    c = {}
    # Sequence parameter sets.
    c["sps_baseline"] = sps(profile_idc=66, scaling_lists={0: HIGH_LIST})  # no list is written for Baseline
    c["sps_high_list0"] = sps(scaling_lists={0: HIGH_LIST})
    c["sps_default_first"] = sps(scaling_lists={1: [-8]})
    c["sps_444_lists"] = sps(profile_idc=244, chroma_format_idc=3, scaling_lists={11: LIST_8X8, 7: [-8]},
                             log2_max_frame_num=5)
    for profile in HIGH_PROFILES:
        c[f"sps_profile_{profile}"] = sps(profile_idc=profile, chroma_format_idc=2, bit_depth_luma=1,
                                          bit_depth_chroma=2, log2_max_frame_num=3)
    c["sps_1080p"] = sps(width_mbs=120, height_map_units=68, crop=(0, 0, 0, 4))
    c["sps_1080i"] = sps(width_mbs=120, height_map_units=34, frame_mbs_only=0, mbaff=1, crop=(0, 0, 0, 2))
    c["sps_crop_left_top"] = sps(width_mbs=120, height_map_units=68, crop=(8, 0, 4, 0))
    c["sps_crop_444"] = sps(profile_idc=244, chroma_format_idc=3, width_mbs=10, height_map_units=10, crop=(3, 5, 7, 1))
    c["sps_poc_type1"] = sps(poc_type=1, poc_cycle=(3, [4, -5, 6]))
    c["sps_poc_type3"] = sps(poc_type=3)
    c["sps_field_without_8x8_inference"] = sps(frame_mbs_only=0, direct_8x8=0)
    c["sps_hrd_three"] = sps(vui=vui(nal_hrd=lambda b: hrd(b, 2), vcl_hrd=lambda b: hrd(b, 0, lengths=(9, 10, 11, 0))))
    c["sps_vui_without_restriction"] = sps(vui=vui())
    c["sps_truncated"] = sps(vui=vui())[:-1]
    # Range checks: each element one beyond its range.
    c["sps_id_32"] = sps(sps_id=32)
    c["sps_bit_depth_luma_5"] = sps(bit_depth_luma=5)
    c["sps_bit_depth_chroma_5"] = sps(bit_depth_chroma=5)
    c["sps_log2_max_frame_num_13"] = sps(log2_max_frame_num=13)
    c["sps_log2_poc_lsb_13"] = sps(log2_poc_lsb=13)
    c["sps_poc_cycle_256"] = sps(poc_type=1, poc_cycle=(256, [1] * 256))
    c["sps_max_bytes_per_pic_denom_17"] = sps(vui=vui(restriction=(17, 1, 16, 16, 0, 1)))
    c["sps_max_bits_per_mb_denom_17"] = sps(vui=vui(restriction=(2, 17, 16, 16, 0, 1)))
    c["sps_mv_horizontal_17"] = sps(vui=vui(restriction=(2, 1, 17, 16, 0, 1)))
    c["sps_mv_vertical_17"] = sps(vui=vui(restriction=(2, 1, 16, 17, 0, 1)))
    c["sps_cpb_cnt_32"] = sps(vui=vui(nal_hrd=lambda b: hrd(b, 32)))
    # Counts far beyond what the unit holds.
    c["sps_poc_cycle_huge"] = sps(poc_type=1, poc_cycle=(0xFFFFFFF0, [1] * 8))
    c["sps_cpb_cnt_huge"] = sps(vui=vui(nal_hrd=lambda b: hrd(b, 0xFFFFFFFE, entries=[(1, 1, 0)] * 4)))
    c["sps_cpb_cnt_wraps"] = sps(vui=vui(nal_hrd=lambda b: hrd(b, 0xFFFFFFFF, entries=[(1, 1, 0)] * 4)))
    # Extension.
    c["sps_extension"] = nal(13, Bits().ue(3).ue(1).ue(2).flag(1).u(11, 1500).u(11, 7).flag(1).rbsp())
    c["sps_extension_id_32"] = nal(13, Bits().ue(32).ue(0).flag(0).rbsp())
    c["sps_extension_aux_depth_5"] = nal(13, Bits().ue(0).ue(1).ue(5).flag(0).u(14, 0).u(14, 0).flag(0).rbsp())

    # Picture parameter sets.
    c["pps_without_tail"] = pps()
    c["pps_two_bits_left"] = pps(extra="11")
    c["pps_tail"] = pps(tail=pps_tail(1, None, -3))
    c["pps_lists_without_8x8"] = pps(tail=pps_tail(0, (6, {2: HIGH_LIST}), 4))
    c["pps_444_lists"] = (sps(profile_idc=244, chroma_format_idc=3) +
                          pps(tail=pps_tail(1, (12, {0: [-8], 10: LIST_8X8}), -5)))
    c["pps_420_lists"] = pps(tail=pps_tail(1, (8, {7: LIST_8X8}), 5))
    c["pps_groups_rectangles"] = pps(slice_groups=(3, 2, lambda b: b.ue(1).ue(20).ue(30).ue(40)))
    c["pps_groups_runs"] = pps(slice_groups=(3, 0, lambda b: b.ue(5).ue(6).ue(7)))
    c["pps_groups_explicit"] = pps(slice_groups=(3, 6, lambda b: b.ue(3).u(2, 2).u(2, 0).u(2, 1).u(2, 2)))
    c["pps_groups_changing"] = pps(slice_groups=(2, 4, lambda b: b.flag(1).ue(9)))
    c["pps_map_type_7"] = pps(slice_groups=(2, 7, lambda b: None))
    c["pps_runs_huge"] = pps(slice_groups=(0x100000000, 0, lambda b: b.ue(1).ue(1)))
    c["pps_explicit_huge"] = pps(slice_groups=(2, 6, lambda b: b.ue(0xFFFFFFFF).u(8, 0)))
    c["pps_rectangles_huge"] = pps(slice_groups=(0xFFFFFFFF, 2, lambda b: b.ue(1).ue(1)))
    for name, kw in (("qs_-26", dict(qs=-26)), ("qs_25", dict(qs=25)), ("qs_26", dict(qs=26)), ("qs_-27", dict(qs=-27)),
                     ("chroma_qp_-12", dict(chroma_qp=-12)), ("chroma_qp_12", dict(chroma_qp=12)),
                     ("chroma_qp_13", dict(chroma_qp=13)), ("chroma_qp_-13", dict(chroma_qp=-13)),
                     ("second_chroma_qp_13", dict(tail=pps_tail(0, None, 13))), ("id_256", dict(pps_id=256)),
                     ("sps_id_32", dict(sps_id=32)), ("l0_32", dict(l0=32)), ("l1_32", dict(l1=32)),
                     ("bipred_3", dict(weighted_bipred=3))):
        c["pps_" + name] = pps(**kw)

    # Slice headers: parameter sets first.
    frame_seq = sps() + pps()
    field_seq = sps(frame_mbs_only=0, mbaff=0) + pps()
    c["slice_idr_frame"] = frame_seq + slice_unit(idr_pic_id=7, poc_lsb=0)
    c["slice_bottom_field"] = field_seq + slice_unit(field=(0, 0)) + slice_unit(
        unit_type=1, ref_idc=2, slice_type=5, frame_num=1, field=(1, 1), poc_lsb=3, override=(3, 0))
    c["slice_idr_pic_id_65536"] = frame_seq + slice_unit(idr_pic_id=65536)
    c["slice_p_frame_l0_16"] = frame_seq + slice_unit() + slice_unit(unit_type=1, slice_type=0, frame_num=1,
                                                                      override=(16, 0))
    c["slice_p_field_l0_16"] = field_seq + slice_unit(field=(0, 0)) + slice_unit(
        unit_type=1, slice_type=0, frame_num=1, field=(1, 0), override=(16, 0))
    c["slice_p_field_l0_32"] = field_seq + slice_unit(field=(0, 0)) + slice_unit(
        unit_type=1, slice_type=0, frame_num=1, field=(1, 0), override=(32, 0))
    c["slice_unknown_pps"] = frame_seq + slice_unit(pps_id=4)
    groups = sps() + pps(slice_groups=(2, 4, lambda b: b.flag(0).ue(5)))  # 88 map units: 88 / 6 + 1 = 15, 4 bits
    c["slice_without_deblocking_offsets"] = groups + slice_unit(deblocking=(1,), cycle=(4, 11))
    c["slice_with_deblocking_offsets"] = groups + slice_unit(deblocking=(0, 3, -4), cycle=(4, 12))
    c["slice_alpha_-7"] = frame_seq + slice_unit(deblocking=(0, -7, 0))
    c["slice_beta_7"] = frame_seq + slice_unit(deblocking=(2, 0, 7))
    c["slice_deblocking_idc_3"] = frame_seq + slice_unit(deblocking=(3, 0, 0))
    c["slice_slice_type_10"] = frame_seq + slice_unit(slice_type=10)
    c["slice_change_rate_wraps"] = (sps() + pps(slice_groups=(2, 3, lambda b: b.flag(0).ue(0xFFFFFFFF))) +
                                    slice_unit(cycle=(0, 0), qp_delta=5))
    c["slice_b_reordering"] = frame_seq + slice_unit() + slice_unit(
        unit_type=1, ref_idc=0, slice_type=1, frame_num=1, override=(1, 0),
        reorder=(((0, 4), (2, 9), (3, None)), None), qp_delta=6)
    c["slice_adaptive_marking"] = frame_seq + slice_unit() + slice_unit(
        unit_type=1, ref_idc=2, slice_type=5, frame_num=1, marking=[(1, [3]), (6, [2]), (0, [])], qp_delta=-7)

    def weights(b):
        b.ue(5).ue(4)  # denominators
        b.flag(1).se(-3).se(2).flag(1).se(1).se(-1).se(2).se(-2)  # entry 0: luma and chroma
        b.flag(0).flag(0)  # entry 1
    c["slice_weighted"] = (sps() + pps(weighted_pred=1) + slice_unit() +
                           slice_unit(unit_type=1, slice_type=5, frame_num=1, override=(1, 0), weights=weights,
                                      qp_delta=9))
    redundant_seq = sps() + pps(redundant=1)
    c["partition_a"] = frame_seq + slice_unit() + slice_unit(unit_type=2, slice_type=5, frame_num=1, partition=11)
    c["partition_b_redundant"] = (redundant_seq + slice_unit(redundant=0) +
                                  nal(3, Bits().ue(12).ue(2).rbsp()))
    c["partition_c"] = frame_seq + slice_unit() + nal(4, Bits().ue(13).rbsp())

    # SEI messages.
    hrd_seq = sps(vui=vui(nal_hrd=lambda b: hrd(b, 1, lengths=(9, 11, 7, 24)), pic_struct=1))
    bp = (0, lambda b: b.ue(0).u(10, 500).u(10, 20).u(10, 600).u(10, 30))
    pt = (1, lambda b: b.u(12, 1234).u(8, 77).u(4, 3).flag(0).flag(0))
    c["sei_buffering_period_and_timing"] = hrd_seq + sei(bp, pt)
    full_clock = (1, lambda b: b.u(12, 5).u(8, 6).u(4, 0).flag(1).u(2, 1).flag(1).u(5, 4).flag(1).flag(0).flag(1)
                  .u(8, 24).u(6, 59).u(6, 30).u(5, 23).u(24, 0xABCDEF))
    partial_clock = (1, lambda b: b.u(12, 5).u(8, 6).u(4, 3).flag(0).flag(1).u(2, 2).flag(0).u(5, 1).flag(0)
                     .flag(1).flag(0).u(8, 3).flag(1).u(6, 10).flag(1).u(6, 20).flag(0).u(24, 99))
    c["sei_clock_timestamps"] = hrd_seq + sei(bp, full_clock, partial_clock)
    c["sei_unsupported_515"] = sei((515, payload_bytes(b"\x11\x22\x33")), (6, lambda b: b.ue(2).flag(1).flag(0).u(2, 1)))
    c["sei_user_data_16"] = sei((5, payload_bytes(UUID)), (5, payload_bytes(bytes(16) + b"\x01\x02")))
    c["sei_user_data_15"] = sei((5, payload_bytes(UUID[:15])))
    c["sei_user_data_huge"] = sei((5, payload_bytes(UUID + b"\x00" * 20), 255 * 300))
    c["sei_recovery_point"] = sei((6, lambda b: b.ue(0).flag(1).flag(0).u(2, 0)))
    c["sei_timing_without_vui"] = sps() + sei((1, lambda b: b.u(4, 0).flag(0)))
    c["sei_timing_nothing_to_carry"] = sps(vui=vui()) + sei((1, lambda b: None), (6, lambda b: b.ue(1).u(4, 0)))
    c["sei_buffering_period_unknown_sps"] = sei((0, lambda b: b.ue(5).u(24, 0)))
    c["sei_timing_before_activation"] = sps(vui=vui(pic_struct=1)) + sei((1, lambda b: b.u(4, 0).flag(0)))
    c["sei_timing_two_sequences"] = (sps(vui=vui(pic_struct=1)) + sps(sps_id=1, vui=vui(pic_struct=1)) +
                                     sei((1, lambda b: b.u(4, 0).flag(0))))

    # Sequences of units for the access-unit decisions and the sequence splitter.
    idr = slice_unit()
    p1 = slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=1)
    p2 = slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=2)
    recovery = sei((6, lambda b: b.ue(0).flag(1).flag(0).u(2, 0)))
    aud = nal(9, Bits().u(3, 2).rbsp(), ref_idc=0)
    c["au_sps_pps_idr_p"] = frame_seq + idr + p1
    c["au_sei_before_idr"] = frame_seq + recovery + idr
    c["au_headers_after_slice"] = frame_seq + idr + frame_seq + slice_unit(idr_pic_id=1)
    c["au_slices_of_pictures"] = (frame_seq + idr + idr + p1 + slice_unit(unit_type=1, ref_idc=0, slice_type=5, frame_num=1) +
                                  slice_unit(unit_type=1, ref_idc=3, slice_type=5, frame_num=2) + p2)
    c["au_three_byte_sps"] = sps(four_byte=False)
    c["au_three_byte_second_slice"] = frame_seq + idr + slice_unit(four_byte=False)
    c["au_three_byte_first_slice"] = frame_seq + idr + slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=1,
                                                                  four_byte=False)
    c["au_aud_after_aud"] = aud + aud
    c["au_aud_after_sei"] = frame_seq + idr + recovery + aud
    c["au_end_of_sequence_after_sei"] = frame_seq + idr + recovery + nal(10, b"", ref_idc=0)
    c["au_end_of_sequence_after_slice"] = frame_seq + idr + nal(10, b"", ref_idc=0, four_byte=False)
    c["au_end_of_stream_after_aud"] = frame_seq + idr + aud + nal(11, b"", ref_idc=0)
    c["au_pps_of_other_sps"] = (sps() + sps(sps_id=1) + pps() + pps(pps_id=1, sps_id=1) + idr +
                                slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=1, pps_id=1) +
                                slice_unit(pps_id=1, idr_pic_id=1))
    c["au_sps_replaced"] = (sps(sps_id=3) + pps(sps_id=3) + idr + sps(sps_id=3, width_mbs=20, height_map_units=10) +
                            slice_unit(idr_pic_id=1))
    c["au_1080p"] = sps(width_mbs=120, height_map_units=68, crop=(0, 0, 0, 4)) + pps() + idr
    field_seq = sps(frame_mbs_only=0, mbaff=0) + pps()
    top = slice_unit(field=(1, 0))
    c["au_top_after_top"] = field_seq + top + slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=1, field=(1, 0))
    c["au_top_after_frame"] = field_seq + slice_unit(field=(0, 0)) + slice_unit(
        unit_type=1, ref_idc=2, slice_type=5, frame_num=1, field=(1, 0))
    c["au_reserved_types"] = frame_seq + idr + nal(25, b"\x80", ref_idc=0) + nal(14, b"\x80", ref_idc=0) + \
        nal(12, b"\xff\xff\x80", ref_idc=0) + nal(0, b"\x80", ref_idc=0)
    c["au_partition_without_pps"] = nal(3, Bits().ue(1).rbsp(), ref_idc=2)
    c["split_idr_p_p"] = frame_seq + idr + p1 + p2
    c["split_leading_p"] = frame_seq + p1 + p2
    c["split_field_pairs"] = field_seq + top + slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=0,
                                                          field=(1, 1), poc_lsb=1) + \
        slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=1, field=(1, 0), poc_lsb=4) + \
        slice_unit(unit_type=1, ref_idc=2, slice_type=5, frame_num=1, field=(1, 1), poc_lsb=5)
    c["split_sei_after_last_picture"] = frame_seq + idr + p1 + recovery
    c["split_delimited"] = aud + frame_seq + idr + aud + p1 + aud + p2
    c["split_partitions_without_a"] = frame_seq + idr + aud + nal(3, Bits().ue(1).rbsp(), ref_idc=2)
    # Open GOPs: non-IDR intra pictures, after a recovery point or at the start of a buffer.
    i1 = slice_unit(unit_type=1, ref_idc=3, slice_type=7, frame_num=0)
    i3 = slice_unit(unit_type=1, ref_idc=3, slice_type=7, frame_num=3, poc_lsb=6)
    c["split_recovery_i_p"] = frame_seq + recovery + i1 + p1 + p2
    c["split_intra_i_p"] = frame_seq + i1 + p1
    c["split_recovery_points"] = frame_seq + recovery + i1 + p1 + p2 + recovery + i3
    c["split_intra_after_p"] = frame_seq + idr + p1 + p2 + i3
    c["split_recovery_p"] = frame_seq + recovery + p1 + p2
    # Recovery points inside a sequence: an open GOP's intra picture, intra refresh's P picture.
    c["split_idr_recovery_i"] = frame_seq + idr + p1 + p2 + recovery + i3
    c["split_idr_recovery_p"] = frame_seq + idr + p1 + recovery + p2
    c["split_recovery_field_pair"] = field_seq + recovery + slice_unit(unit_type=1, slice_type=7, field=(1, 0)) + \
        slice_unit(unit_type=1, slice_type=7, field=(1, 1), poc_lsb=1)
    return c


def main():
    folder = sys.argv[1]
    for name, data in cases().items():
        with open(os.path.join(folder, name + ".264"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
