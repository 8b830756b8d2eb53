/*
 * Compares coded slice units and turns them into text and back. A whole slice and partition A
 * share the slice header section, which two local helpers write and read; partitions B and C have
 * only a few fields of their own. Each Dump starts with the base class's header section, whereas
 * each Load starts behind it, at the unit's own title. Fields are read by position, so every Dump
 * and its Load must list them in the same order.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264Slices.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

namespace NmMediaProcessing
{
using namespace NmUnitText;

namespace
{
void DumpSliceHeader(std::ostream& out, const SmH264SliceHeader& h)
{
    WriteTitle(out, "========Slice=Header=Content=================");
    // The labels carry an m_ prefix that the struct's members lack; they are part of the text
    // format, not a copy of the names here.
    WriteField(out, "m_first_mb_in_slice ", h.first_mb_in_slice);
    WriteField(out, "m_slice_type ", h.slice_type);
    WriteField(out, "m_pic_parameter_set_id ", h.pic_parameter_set_id);
    WriteField(out, "m_frame_num ", h.frame_num);
    WriteField(out, "m_field_pic_flag ", h.field_pic_flag);
    WriteField(out, "m_bottom_field_flag ", h.bottom_field_flag);
    WriteField(out, "m_idr_pic_id ", h.idr_pic_id);
    WriteField(out, "m_pic_order_cnt_lsb ", h.pic_order_cnt_lsb);
    WriteField(out, "m_delta_pic_order_cnt_bottom ", h.delta_pic_order_cnt_bottom);
    // The two array entries are written as separate fields, with the index as part of the label
    // and no blank in it.
    WriteField(out, "m_delta_pic_order_cnt[0] ", h.delta_pic_order_cnt[0]);
    WriteField(out, "m_delta_pic_order_cnt[1] ", h.delta_pic_order_cnt[1]);
    WriteField(out, "m_redundant_pic_cnt ", h.redundant_pic_cnt);
    WriteField(out, "m_direct_spatial_mv_pred_flag ", h.direct_spatial_mv_pred_flag);
    WriteField(out, "m_num_ref_idx_active_override_flag ", h.num_ref_idx_active_override_flag);
    WriteField(out, "m_num_ref_idx_l0_active_minus1 ", h.num_ref_idx_l0_active_minus1);
    WriteField(out, "m_num_ref_idx_l1_active_minus1 ", h.num_ref_idx_l1_active_minus1);
    WriteField(out, "m_cabac_init_idc ", h.cabac_init_idc);
    WriteField(out, "m_slice_qp_delta ", h.slice_qp_delta);
    WriteField(out, "m_sp_for_switch_flag ", h.sp_for_switch_flag);
    WriteField(out, "m_slice_qs_delta ", h.slice_qs_delta);
    WriteField(out, "m_disable_deblocking_filter_idc ", h.disable_deblocking_filter_idc);
    WriteField(out, "m_slice_alpha_c0_offset_div2 ", h.slice_alpha_c0_offset_div2);
    WriteField(out, "m_slice_beta_offset_div2 ", h.slice_beta_offset_div2);
    WriteField(out, "m_slice_group_change_cycle ", h.slice_group_change_cycle);
    WriteField(out, "m_ref_pic_list_reordering_flag_l0 ", h.ref_pic_list_reordering_flag_l0);
    WriteField(out, "m_ref_pic_list_reordering_flag_l1 ", h.ref_pic_list_reordering_flag_l1);
}

// Reads the 26 fields in the order in which DumpSliceHeader writes them. A field added or moved in
// one of the two must be added or moved in the other, or the values after it land in the wrong
// members.
void LoadSliceHeader(std::istream& in, SmH264SliceHeader& h)
{
    // The slice header section has a title of its own, besides that of the unit around it.
    SkipWord(in);
    ReadField(in, h.first_mb_in_slice);
    ReadField(in, h.slice_type);
    ReadField(in, h.pic_parameter_set_id);
    ReadField(in, h.frame_num);
    ReadField(in, h.field_pic_flag);
    ReadField(in, h.bottom_field_flag);
    ReadField(in, h.idr_pic_id);
    ReadField(in, h.pic_order_cnt_lsb);
    ReadField(in, h.delta_pic_order_cnt_bottom);
    ReadField(in, h.delta_pic_order_cnt[0]);
    ReadField(in, h.delta_pic_order_cnt[1]);
    ReadField(in, h.redundant_pic_cnt);
    ReadField(in, h.direct_spatial_mv_pred_flag);
    ReadField(in, h.num_ref_idx_active_override_flag);
    ReadField(in, h.num_ref_idx_l0_active_minus1);
    ReadField(in, h.num_ref_idx_l1_active_minus1);
    ReadField(in, h.cabac_init_idc);
    ReadField(in, h.slice_qp_delta);
    ReadField(in, h.sp_for_switch_flag);
    ReadField(in, h.slice_qs_delta);
    ReadField(in, h.disable_deblocking_filter_idc);
    ReadField(in, h.slice_alpha_c0_offset_div2);
    ReadField(in, h.slice_beta_offset_div2);
    ReadField(in, h.slice_group_change_cycle);
    ReadField(in, h.ref_pic_list_reordering_flag_l0);
    ReadField(in, h.ref_pic_list_reordering_flag_l1);
}

// An unchecked cast, to be used only after CmParsedVideoStreamUnitH264::IsEqual has returned true,
// which means that the other unit has the same class.
template <class Unit> const Unit& Same(const ImParsedVideoStreamUnit& other)
{
    return static_cast<const Unit&>(other);
}
} // namespace

bool CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    // Short-circuit evaluation keeps the cast from being reached when the classes differ.
    return CmParsedVideoStreamUnitH264::IsEqual(other) &&
           m_sliceHeader == Same<CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning>(other).m_sliceHeader;
}

void CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Slice=Layer=Without=Part.=Content====");
    DumpSliceHeader(out, m_sliceHeader);
}

void CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning::Load(std::istream& in)
{
    // Passes the unit's title; LoadSliceHeader then skips the second one, that of the header
    // section. Skipping both here would lose the first field.
    SkipWord(in);
    LoadSliceHeader(in, m_sliceHeader);
}

bool CmParsedVideoStreamUnitH264SliceDataPartitionA::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    if (!CmParsedVideoStreamUnitH264::IsEqual(other))
        return false;
    const auto& partition = Same<CmParsedVideoStreamUnitH264SliceDataPartitionA>(other);
    // Both the shared header and the slice id count, so partitions of different slices differ even
    // when their headers agree.
    return m_sliceHeader == partition.m_sliceHeader && m_slice_id == partition.m_slice_id;
}

void CmParsedVideoStreamUnitH264SliceDataPartitionA::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Slice=Data=Partition=A=Content======");
    // The id stands before the slice header section in the text, although the H.264 syntax puts
    // slice_id after the header in the stream. Load relies on the order of the text.
    WriteField(out, "m_slice_id ", m_slice_id);
    DumpSliceHeader(out, m_sliceHeader);
}

void CmParsedVideoStreamUnitH264SliceDataPartitionA::Load(std::istream& in)
{
    SkipWord(in);
    // Must come before LoadSliceHeader, which expects the stream at the title of the header
    // section.
    ReadField(in, m_slice_id);
    LoadSliceHeader(in, m_sliceHeader);
}

bool CmParsedVideoStreamUnitH264SliceDataPartitionB::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    // Two B partitions with redundant_pic_cnt 0 and 2 and the same id are equal.
    return CmParsedVideoStreamUnitH264::IsEqual(other) &&
           m_slice_id == Same<CmParsedVideoStreamUnitH264SliceDataPartitionB>(other).m_slice_id;
}

void CmParsedVideoStreamUnitH264SliceDataPartitionB::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Slice=Data=Partition=B=Content======");
    WriteField(out, "m_slice_id ", m_slice_id);
}

// m_redundant_pic_cnt keeps the value it had, which is 0 in a new unit, because the text has no
// line for it.
void CmParsedVideoStreamUnitH264SliceDataPartitionB::Load(std::istream& in)
{
    SkipWord(in);
    ReadField(in, m_slice_id);
}

bool CmParsedVideoStreamUnitH264SliceDataPartitionC::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    if (!CmParsedVideoStreamUnitH264::IsEqual(other))
        return false;
    const auto& partition = Same<CmParsedVideoStreamUnitH264SliceDataPartitionC>(other);
    // Unlike in partition B, redundant_pic_cnt takes part here, and Dump and Load carry it too.
    return m_slice_id == partition.m_slice_id && m_redundant_pic_cnt == partition.m_redundant_pic_cnt;
}

void CmParsedVideoStreamUnitH264SliceDataPartitionC::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Slice=Data=Partition=C=Content======");
    WriteField(out, "m_slice_id ", m_slice_id);
    WriteField(out, "m_redundant_pic_cnt ", m_redundant_pic_cnt);
}

// Restores both fields, so a partition C read back into a unit with the same header equals the one
// written.
void CmParsedVideoStreamUnitH264SliceDataPartitionC::Load(std::istream& in)
{
    SkipWord(in);
    ReadField(in, m_slice_id);
    ReadField(in, m_redundant_pic_cnt);
}
} // namespace NmMediaProcessing
