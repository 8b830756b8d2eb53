// The text form, comparison and reset of picture parameter sets.
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264PictureParameterSet.h"

#include "MediaProcessing/Video/VideoCodecCommon/ReaderUtility.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

#include <tuple>

namespace NmMediaProcessing
{
using namespace NmUnitText;

namespace
{
// The map types that carry lists of their own; for other types only the scalar fields are written
// and read.
constexpr uint32_t RunLengths = 0;
constexpr uint32_t Rectangles = 2;
constexpr uint32_t ExplicitGroups = 6;
// Flags 0 to 5 belong to the 4x4 lists; flag i from 6 on belongs to 8x8 list i - 6, so flag 7
// stands for 8x8 list 1.
constexpr size_t FourByFourLists = 6;
// With transform_8x8_mode_flag set: 6 + 2 flags, or 6 + 6 for a 4:4:4 sequence.
constexpr size_t FlagsWith8x8 = 8;
constexpr size_t FlagsWith8x8Of444 = 12;

// Compares element by element through the lists' own IsEqual. The size check comes first because
// it keeps b[i] in range; two empty vectors are equal.
template <class List> bool IsSameLists(const List& a, const List& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (!a[i].IsEqual(b[i]))
            return false;
    }
    return true;
}
} // namespace

// Copies from a default-constructed object, so the first values are written down only in the class
// definition. A new scalar field needs a line here too. As the lists and header stay, a reset
// object equals a fresh one only if those also match.
void CmParsedVideoStreamUnitH264PictureParameterSet::Reset()
{
    const CmParsedVideoStreamUnitH264PictureParameterSet fresh;
    m_pic_parameter_set_id = fresh.m_pic_parameter_set_id;
    m_seq_parameter_set_id = fresh.m_seq_parameter_set_id;
    m_entropy_coding_mode_flag = fresh.m_entropy_coding_mode_flag;
    m_pic_order_present_flag = fresh.m_pic_order_present_flag;
    m_num_slice_groups_minus1 = fresh.m_num_slice_groups_minus1;
    m_slice_group_map_type = fresh.m_slice_group_map_type;
    m_slice_group_change_direction_flag = fresh.m_slice_group_change_direction_flag;
    m_slice_group_change_rate_minus1 = fresh.m_slice_group_change_rate_minus1;
    m_pic_size_in_map_units_minus1 = fresh.m_pic_size_in_map_units_minus1;
    m_num_ref_idx_l0_active_minus1 = fresh.m_num_ref_idx_l0_active_minus1;
    m_num_ref_idx_l1_active_minus1 = fresh.m_num_ref_idx_l1_active_minus1;
    m_weighted_pred_flag = fresh.m_weighted_pred_flag;
    m_weighted_bipred_idc = fresh.m_weighted_bipred_idc;
    m_pic_init_qp_minus26 = fresh.m_pic_init_qp_minus26;
    m_pic_init_qs_minus26 = fresh.m_pic_init_qs_minus26;
    m_chroma_qp_index_offset = fresh.m_chroma_qp_index_offset;
    m_deblocking_filter_control_present_flag = fresh.m_deblocking_filter_control_present_flag;
    m_constrained_intra_pred_flag = fresh.m_constrained_intra_pred_flag;
    m_redundant_pic_cnt_present_flag = fresh.m_redundant_pic_cnt_present_flag;
    m_transform_8x8_mode_flag = fresh.m_transform_8x8_mode_flag;
    m_pic_scaling_matrix_present_flag = fresh.m_pic_scaling_matrix_present_flag;
    m_second_chroma_qp_index_offset = fresh.m_second_chroma_qp_index_offset;
}

bool CmParsedVideoStreamUnitH264PictureParameterSet::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    // The base call also proves that both objects have the same class, which the cast below
    // depends on, so it must stay first.
    if (!CmParsedVideoStreamUnitH264::IsEqual(other))
        return false;
    const auto& pps = static_cast<const CmParsedVideoStreamUnitH264PictureParameterSet&>(other);
    // std::tie builds tuples of references, so no vector is copied for the comparison. A field
    // left out of this list would be ignored by IsEqual.
    const auto fields = [](const CmParsedVideoStreamUnitH264PictureParameterSet& p)
    {
        return std::tie(
            p.m_pic_parameter_set_id, p.m_seq_parameter_set_id, p.m_entropy_coding_mode_flag,
            p.m_pic_order_present_flag, p.m_num_slice_groups_minus1, p.m_slice_group_map_type, p.m_run_length_minus1,
            p.m_top_left, p.m_bottom_right, p.m_slice_group_change_direction_flag, p.m_slice_group_change_rate_minus1,
            p.m_pic_size_in_map_units_minus1, p.m_slice_group_id, p.m_num_ref_idx_l0_active_minus1,
            p.m_num_ref_idx_l1_active_minus1, p.m_weighted_pred_flag, p.m_weighted_bipred_idc, p.m_pic_init_qp_minus26,
            p.m_pic_init_qs_minus26, p.m_chroma_qp_index_offset, p.m_deblocking_filter_control_present_flag,
            p.m_constrained_intra_pred_flag, p.m_redundant_pic_cnt_present_flag, p.m_transform_8x8_mode_flag,
            p.m_pic_scaling_matrix_present_flag, p.m_pic_scaling_list_present_flag, p.m_second_chroma_qp_index_offset);
    };
    // The scaling lists stay outside the tuple because they are compared through their IsEqual
    // method. They are the last and bulkiest step, reached only when all other fields match.
    return fields(*this) == fields(pps) && IsSameLists(m_scalingLists4x4, pps.m_scalingLists4x4) &&
           IsSameLists(m_scalingLists8x8, pps.m_scalingLists8x8);
}

// The order of the lines is a contract with Load, which skips labels unread and assigns values by
// position. A field added, moved or dropped here needs the same change there.
void CmParsedVideoStreamUnitH264PictureParameterSet::Dump(std::ostream& out) const
{
    // With a single slice group (the field is 0) the map type is still written, but no list
    // follows, whatever its value.
    const bool groups = m_num_slice_groups_minus1 > 0;
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, "========Picture=Parameter=set=Content========");
    WriteField(out, "m_pic_parameter_set_id ", m_pic_parameter_set_id);
    WriteField(out, "m_seq_parameter_set_id ", m_seq_parameter_set_id);
    WriteField(out, "m_entropy_coding_mode_flag ", m_entropy_coding_mode_flag);
    WriteField(out, "m_pic_order_present_flag ", m_pic_order_present_flag);
    WriteField(out, "m_num_slice_groups_minus1 ", m_num_slice_groups_minus1);
    WriteField(out, "m_slice_group_map_type ", m_slice_group_map_type);
    if (groups && m_slice_group_map_type == RunLengths)
        WriteList(out, "m_run_length_minus1 ", m_run_length_minus1);
    if (groups && m_slice_group_map_type == Rectangles)
    {
        WriteList(out, "m_top_left ", m_top_left);
        WriteList(out, "m_bottom_right ", m_bottom_right);
    }
    WriteField(out, "m_slice_group_change_direction_flag ", m_slice_group_change_direction_flag);
    WriteField(out, "m_slice_group_change_rate_minus1 ", m_slice_group_change_rate_minus1);
    WriteField(out, "m_pic_size_in_map_units_minus1 ", m_pic_size_in_map_units_minus1);
    if (groups && m_slice_group_map_type == ExplicitGroups)
        WriteList(out, "m_slice_group_id ", m_slice_group_id);
    WriteField(out, "m_num_ref_idx_l0_active_minus1 ", m_num_ref_idx_l0_active_minus1);
    WriteField(out, "m_num_ref_idx_l1_active_minus1 ", m_num_ref_idx_l1_active_minus1);
    WriteField(out, "m_weighted_pred_flag ", m_weighted_pred_flag);
    WriteField(out, "m_weighted_bipred_idc ", m_weighted_bipred_idc);
    WriteField(out, "m_pic_init_qp_minus26 ", m_pic_init_qp_minus26);
    WriteField(out, "m_pic_init_qs_minus26 ", m_pic_init_qs_minus26);
    WriteField(out, "m_chroma_qp_index_offset ", m_chroma_qp_index_offset);
    WriteField(out, "m_deblocking_filter_control_present_flag ", m_deblocking_filter_control_present_flag);
    WriteField(out, "m_constrained_intra_pred_flag ", m_constrained_intra_pred_flag);
    WriteField(out, "m_redundant_pic_cnt_present_flag ", m_redundant_pic_cnt_present_flag);
    WriteField(out, "m_transform_8x8_mode_flag ", m_transform_8x8_mode_flag);
    WriteField(out, "m_pic_scaling_matrix_present_flag ", m_pic_scaling_matrix_present_flag);
    WriteField(out, "m_second_chroma_qp_index_offset ", m_second_chroma_qp_index_offset);
    // Without a scaling matrix the text ends here, and Load stops at the same point. The second
    // chroma offset is written before this test so that it appears in both cases.
    if (!m_pic_scaling_matrix_present_flag)
        return;
    // The flags go out as one block ahead of the lists, since Load must know them all to tell
    // which lists follow.
    WriteList(out, "m_pic_scaling_list_present_flag ", m_pic_scaling_list_present_flag);
    for (size_t i = 0; i < m_pic_scaling_list_present_flag.size(); ++i)
    {
        // at() throws std::out_of_range if a flag is set for a list that the vector does not hold,
        // so flags and lists must be set to agree.
        if (m_pic_scaling_list_present_flag[i] && i < FourByFourLists)
            m_scalingLists4x4.at(i).Dump(out);
    }
    for (size_t i = FourByFourLists; i < m_pic_scaling_list_present_flag.size(); ++i)
    {
        if (m_pic_scaling_list_present_flag[i])
            m_scalingLists8x8.at(i - FourByFourLists).Dump(out);
    }
}

// Reads what Dump wrote after the header section, in the same order. Nothing is returned: the
// caller learns of a failure from the stream's state. After a failure the remaining scalar reads
// leave their fields as they were.
void CmParsedVideoStreamUnitH264PictureParameterSet::Load(std::istream& in)
{
    // The title holds no spaces, so it counts as one word.
    SkipWord(in);
    ReadField(in, m_pic_parameter_set_id);
    ReadField(in, m_seq_parameter_set_id);
    ReadField(in, m_entropy_coding_mode_flag);
    ReadField(in, m_pic_order_present_flag);
    ReadField(in, m_num_slice_groups_minus1);
    ReadField(in, m_slice_group_map_type);
    const bool groups = m_num_slice_groups_minus1 > 0;
    // Widened before adding 1: a field of 0xFFFFFFFF gives 4294967296 here, where 32-bit
    // arithmetic would wrap to 0 and slip past the limits below.
    const uint64_t sliceGroups = uint64_t{m_num_slice_groups_minus1} + 1;
    // A count of 0 still clears the list, so entries from an earlier load do not survive under
    // another map type. Each run length takes at least one bit in the stream, hence the limit.
    ReadList(in, m_run_length_minus1, groups && m_slice_group_map_type == RunLengths ? sliceGroups : 0, MostInUnit(1));
    // The last slice group takes what the rectangles leave over and has none itself: a field of 2
    // means 3 groups and 2 rectangles.
    const uint64_t rectangles = groups && m_slice_group_map_type == Rectangles ? sliceGroups - 1 : 0;
    // Each rectangle costs at least two bits, one for each corner's code, so both lists share this
    // limit.
    ReadList(in, m_top_left, rectangles, MostInUnit(2));
    ReadList(in, m_bottom_right, rectangles, MostInUnit(2));
    ReadField(in, m_slice_group_change_direction_flag);
    ReadField(in, m_slice_group_change_rate_minus1);
    ReadField(in, m_pic_size_in_map_units_minus1);
    const uint64_t mapUnits =
        groups && m_slice_group_map_type == ExplicitGroups ? uint64_t{m_pic_size_in_map_units_minus1} + 1 : 0;
    // An id takes as many bits as are needed to number the groups: 2 bits for 3 groups. Should the
    // width be 0, MostInUnit counts it as 1 and does not divide by zero.
    ReadList(in, m_slice_group_id, mapUnits, MostInUnit(CmReaderUtility::CeilLog2(sliceGroups)));
    ReadField(in, m_num_ref_idx_l0_active_minus1);
    ReadField(in, m_num_ref_idx_l1_active_minus1);
    ReadField(in, m_weighted_pred_flag);
    ReadField(in, m_weighted_bipred_idc);
    ReadField(in, m_pic_init_qp_minus26);
    ReadField(in, m_pic_init_qs_minus26);
    ReadField(in, m_chroma_qp_index_offset);
    ReadField(in, m_deblocking_filter_control_present_flag);
    ReadField(in, m_constrained_intra_pred_flag);
    ReadField(in, m_redundant_pic_cnt_present_flag);
    ReadField(in, m_transform_8x8_mode_flag);
    ReadField(in, m_pic_scaling_matrix_present_flag);
    ReadField(in, m_second_chroma_qp_index_offset);
    // Cleared ahead of the early return, so that a set without a scaling matrix, or a failed read,
    // does not keep lists from an earlier load.
    m_pic_scaling_list_present_flag.clear();
    m_scalingLists4x4.clear();
    m_scalingLists8x8.clear();
    if (!m_pic_scaling_matrix_present_flag || !in)
        return;
    // The text does not say the sequence's chroma format: four more flags after the eighth are
    // those of a 4:4:4 sequence.
    size_t flags = m_transform_8x8_mode_flag ? FlagsWith8x8 : FourByFourLists;
    ReadList(in, m_pic_scaling_list_present_flag, flags, flags);
    // After eight flags, a word starting with 'm' is taken as the label of a ninth flag. This
    // holds only while the text of a scaling list starts with some other character.
    if (flags == FlagsWith8x8 && NextWordStartsWith(in, 'm'))
    {
        // ReadList replaces its target, so the four extra flags are read into a vector of their
        // own and then appended.
        std::vector<bool> more;
        ReadList(in, more, FlagsWith8x8Of444 - FlagsWith8x8, FlagsWith8x8Of444 - FlagsWith8x8);
        m_pic_scaling_list_present_flag.insert(m_pic_scaling_list_present_flag.end(), more.begin(), more.end());
        flags = FlagsWith8x8Of444;
    }
    // All entries are created, also those whose flag is unset, which keep their default state.
    // This keeps the indexes below in range: with 12 flags the highest is 11 - 6 = 5 of six 8x8
    // lists.
    m_scalingLists4x4.resize(FourByFourLists);
    m_scalingLists8x8.resize(flags == FlagsWith8x8Of444 ? 6 : 2);
    // One pass is enough because Dump writes the 4x4 lists before the 8x8 ones, each in index
    // order. With flags 0 and 7 set, the text holds 4x4 list 0, then 8x8 list 1.
    for (size_t i = 0; i < m_pic_scaling_list_present_flag.size() && in; ++i)
    {
        if (!m_pic_scaling_list_present_flag[i])
            continue;
        if (i < FourByFourLists)
            m_scalingLists4x4[i].Load(in);
        else
            m_scalingLists8x8[i - FourByFourLists].Load(in);
    }
}
} // namespace NmMediaProcessing
