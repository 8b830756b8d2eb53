// Sequence parameter sets, their VUI and HRD parameters, scaling lists and the extension.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"

#include <algorithm>
#include <array>

namespace NmMediaProcessing
{
namespace
{
// The profiles whose sequence parameter sets carry the chroma format, bit depths and scaling
// matrices: High and its 10-bit, 4:2:2 and 4:4:4 forms, CAVLC 4:4:4 Intra, and the scalable,
// multiview and depth profiles built on them.
constexpr std::array<uint32_t, 13> HighProfiles = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};

// Value 3 is the one format that brings a separate colour plane flag and six 8x8 scaling lists
// instead of two.
constexpr uint32_t ChromaFormat444 = 3;
// Lists 0 to 5 are 4x4. Higher indices are 8x8 lists, so they are lowered by this count before
// they index their own vector.
constexpr uint32_t FourByFourLists = 6;
// ue(v) and ue(v) and u(1): the least an HRD entry takes.
constexpr uint64_t HRDEntryBits = 3;
} // namespace

// Reads the elements strictly in bitstream order. Whether an element is present, and how long it
// is, often depends on one read earlier, so no read can be moved, dropped or added without
// shifting all that follow. False from the scaling list or VUI parser is handed straight up, while
// values out of range go through CheckRange. The derived sizes come last because they need the map
// unit counts and the crop offsets.
bool CmVideoParserH264Implementation::ParseSequenceParametersSetRBSP(
    CmParsedVideoStreamUnitH264SequenceParameterSet& sps, SmH264VideoParserResult& result)
{
    sps.SetProfileIdc(m_reader.ReadBits(8));
    sps.SetConstraintSet0Flag(m_reader.ReadBit());
    sps.SetConstraintSet1Flag(m_reader.ReadBit());
    sps.SetConstraintSet2Flag(m_reader.ReadBit());
    sps.SetConstraintSet3Flag(m_reader.ReadBit());
    sps.SetReservedZero4bits(m_reader.ReadBits(4));
    sps.SetLevelIdc(m_reader.ReadBits(8));
    sps.SetSeqParameterSetId(m_reader.ReadUE());
    // Ids run from 0 to 31. The result is marked here, before CheckRange gets the same condition.
    if (ChecksRanges() && sps.GetSeqParameterSetId() > 31)
        result.isValid = false;
    CheckRange(sps.GetSeqParameterSetId() > 31, "SPS-ID out of legal range", QM_PLACE);

    // For the other profiles none of these elements is in the stream, and the next bits already
    // belong to log2_max_frame_num_minus4.
    if (std::find(HighProfiles.begin(), HighProfiles.end(), sps.GetProfileIdc()) != HighProfiles.end())
    {
        sps.SetChromaFormatIdc(m_reader.ReadUE());
        if (sps.GetChromaFormatIdc() == ChromaFormat444)
            sps.SetSeparateColourPlaneFlag(m_reader.ReadBit());
        sps.SetBitDepthLumaMinus8(m_reader.ReadUE());
        CheckRange(sps.GetBitDepthLumaMinus8() > 4, "BitDepthLumaMinus8 out of legal range", QM_PLACE);
        sps.SetBitDepthChromaMinus8(m_reader.ReadUE());
        CheckRange(sps.GetBitDepthChromaMinus8() > 4, "BitDepthChromaMinus8 out of legal range", QM_PLACE);
        sps.SetQpprimeYZeroTransformBypassFlag(m_reader.ReadBit());
        sps.SetSeqScalingMatrixPresentFlag(m_reader.ReadBit());
        if (sps.GetSeqScalingMatrixPresentFlag())
        {
            // 4:4:4 has an 8x8 list per colour component and prediction kind.
            const bool is444 = sps.GetChromaFormatIdc() == ChromaFormat444;
            std::vector<CmH264ScalingList4x4> lists4x4(FourByFourLists);
            std::vector<CmH264ScalingList8x8> lists8x8(is444 ? 6 : 2);
            // The flags and lists share one running index: 6 + 2 = 8 lists, or 6 + 6 = 12 for
            // 4:4:4.
            const size_t count = FourByFourLists + lists8x8.size();
            for (size_t i = 0; i < count; ++i)
            {
                sps.SetSeqScalingListPresentFlag(i, m_reader.ReadBit());
                // A flag of 0 has no list data behind it. The list keeps its constructed contents,
                // and only the stored flag tells it from one that was sent.
                if (!sps.GetSeqScalingListPresentFlag()[i])
                    continue;
                // Index 7, for example, is the second 8x8 list, lists8x8[7 - 6].
                const bool parsed = i < FourByFourLists ? ParseScalingList(lists4x4[i])
                                                        : ParseScalingList(lists8x8[i - FourByFourLists]);
                if (!parsed)
                    return false;
            }
            // The lists reach the set only after the whole loop has succeeded, so an early return
            // stores no partly filled vectors.
            sps.SetScalingLists4x4(std::move(lists4x4));
            sps.SetScalingLists8x8(std::move(lists8x8));
        }
    }

    sps.SetLog2MaxFrameNumMinus4(m_reader.ReadUE());
    // The slice header reads frame_num with this value plus 4 bits, so the limit of 12 keeps that
    // field at 16 bits or fewer.
    CheckRange(sps.GetLog2MaxFrameNumMinus4() > 12, "Log2MaxFrameNumMinus4 out of legal range", QM_PLACE);
    sps.SetPicOrderCntType(m_reader.ReadUE());
    CheckRange(sps.GetPicOrderCntType() > 2, "PicOrderCntType out of legal range", QM_PLACE);
    // Type 0 sends the low bits of the order count in the slices and needs their length here. Type
    // 1 derives the count from a cycle of offsets. Type 2 has no elements of its own.
    if (sps.GetPicOrderCntType() == 0)
    {
        sps.SetLog2MaxPicOrderCntLsbMinus4(m_reader.ReadUE());
        CheckRange(sps.GetLog2MaxPicOrderCntLsbMinus4() > 12, "Log2MaxPicOrderCntLsbMinus4 out of legal range",
                   QM_PLACE);
    }
    else if (sps.GetPicOrderCntType() == 1)
    {
        // ParseSliceHeader consults this flag: when it is set, the slices carry no
        // delta_pic_order_cnt values.
        sps.SetDeltaPicOrderAlwaysZeroFlag(m_reader.ReadBit());
        sps.SetOffsetForNonRefPic(m_reader.ReadSE());
        sps.SetOffsetForTopToBottomField(m_reader.ReadSE());
        sps.SetNumRefFramesInPicOrderCntCycle(m_reader.ReadUE());
        CheckRange(sps.GetNumRefFramesInPicOrderCntCycle() > 255, "NumRefFramesInPicOrderCntCycle out of legal range",
                   QM_PLACE);
        // The count comes from the stream and sizes the vector below, so it is checked first. The
        // 1 is the least number of bits an se(v) can take, since the value 0 is coded as a single
        // bit.
        CheckCountFits(sps.GetNumRefFramesInPicOrderCntCycle(), 1, QM_PLACE);
        std::vector<int32_t> offsets(sps.GetNumRefFramesInPicOrderCntCycle());
        for (int32_t& offset : offsets)
            offset = m_reader.ReadSE();
        sps.SetOffsetForRefFrame(std::move(offsets));
    }

    sps.SetNumRefFrames(m_reader.ReadUE());
    sps.SetGapsInFrameNumValueAllowedFlag(m_reader.ReadBit());
    sps.SetPicWidthInMbsMinus1(m_reader.ReadUE());
    sps.SetPicHeightInMapUnitsMinus1(m_reader.ReadUE());
    sps.SetFrameMbsOnlyFlag(m_reader.ReadBit());
    // Macroblock pairs can switch between frame and field coding only where field macroblocks are
    // allowed at all, so the flag is absent from frame-only sequences.
    if (!sps.GetFrameMbsOnlyFlag())
        sps.SetMbAdaptiveFrameFieldFlag(m_reader.ReadBit());
    sps.SetDirect8x8InferenceFlag(m_reader.ReadBit());
    // A sequence that allows field macroblocks must use 8x8 inference for direct prediction. The
    // combination of both flags being 0 is the illegal one.
    CheckRange(!sps.GetFrameMbsOnlyFlag() && !sps.GetDirect8x8InferenceFlag(), "FrameMbsOnlyFlag out of legal range",
               QM_PLACE);

    sps.SetFrameCroppingFlag(m_reader.ReadBit());
    if (sps.GetFrameCroppingFlag())
    {
        // The offsets count crop units, not luma samples. They are turned into samples where the
        // width and height are computed below.
        sps.SetFrameCropLeftOffset(m_reader.ReadUE());
        sps.SetFrameCropRightOffset(m_reader.ReadUE());
        sps.SetFrameCropTopOffset(m_reader.ReadUE());
        sps.SetFrameCropBottomOffset(m_reader.ReadUE());
    }

    sps.SetVuiParametersPresentFlag(m_reader.ReadBit());
    if (sps.GetVuiParametersPresentFlag())
    {
        // The VUI is filled in a local and moved in on success, so a failed parse leaves the set
        // without a half-read one.
        SmH264VUIParameters vui;
        if (!ParseVideoUsabilityInformation(vui))
            return false;
        sps.SetVUI(std::move(vui));
    }

    // The cropped size in luma samples, in the 32-bit arithmetic of the elements. The crop unit is
    // one chroma sample: two luma columns for 4:2:0 and 4:2:2, two luma rows for 4:2:0, and a
    // field's rows count twice.
    const uint32_t chroma = sps.GetChromaFormatIdc();
    const uint32_t cropUnitX = chroma == 1 || chroma == 2 ? 2 : 1;
    const uint32_t subHeightC = chroma == 1 ? 2 : 1;
    // Both dimensions are coded minus 1. A stored width of 119 means 120 macroblocks, which is 16
    // * 120 = 1920 luma columns.
    const uint32_t widthInMbs = sps.GetPicWidthInMbsMinus1() + 1;
    const uint32_t heightInMapUnits = sps.GetPicHeightInMapUnitsMinus1() + 1;
    sps.SetPicSizeInMapUnits(widthInMbs * heightInMapUnits);
    sps.SetWidth(16 * widthInMbs - cropUnitX * (sps.GetFrameCropLeftOffset() + sps.GetFrameCropRightOffset()));
    // For a frame-only 4:2:0 sequence, 68 map units with a bottom crop of 4 give 16 * 68 - 2 * 4 =
    // 1080 rows. With fields allowed, a map unit covers two macroblock rows of the frame: 34 units
    // and a crop of 2 give 2 * (16 * 34 - 2 * 2) = 1080.
    sps.SetHeight(
        (2 - (sps.GetFrameMbsOnlyFlag() ? 1 : 0)) *
        (16 * heightInMapUnits - subHeightC * (sps.GetFrameCropTopOffset() + sps.GetFrameCropBottomOffset())));
    return true;
}

// Each value is coded as a difference from the one before, starting from 8. Once a difference
// brings the next scale to 0, no more bits are read and the last value fills the rest of the list.
// Differences 2, 0 and -10 give 10 and 10, then 10 for every remaining place.
bool CmVideoParserH264Implementation::ParseScalingList(CmH264ScalingList& list)
{
    uint32_t lastScale = 8;
    uint32_t nextScale = 8;
    for (size_t j = 0; j < list.GetSize(); ++j)
    {
        if (nextScale != 0)
        {
            const int64_t delta = m_reader.ReadSE();
            // The sum is signed 64-bit and may be negative, where % keeps the sign. Adding 256 and
            // reducing again brings it into 0 to 255: 8 - 10 = -2 becomes 254.
            nextScale = static_cast<uint32_t>(((lastScale + delta) % 256 + 256) % 256);
            // Only a first difference that lands on 0, such as -8, selects the default matrix.
            // Nothing is read after that, so the flag stays set. A list that stops at a later
            // place gets false here and keeps its own values.
            list.SetUseDefaultScalingMatrixFlag(j == 0 && nextScale == 0);
        }
        const uint32_t value = nextScale == 0 ? lastScale : nextScale;
        list.SetValue(value, j);
        lastScale = value;
    }
    return true;
}

// Most groups are guarded by a presence flag, and the members of an absent group keep the values
// they had on entry. False can come only from the HRD parser.
bool CmVideoParserH264Implementation::ParseVideoUsabilityInformation(SmH264VUIParameters& vui)
{
    constexpr uint32_t ExtendedSAR = 255;
    vui.aspect_ratio_info_present_flag = m_reader.ReadBit();
    if (vui.aspect_ratio_info_present_flag)
    {
        vui.aspect_ratio_idc = m_reader.ReadBits(8);
        // This one value says that the sample aspect ratio follows as an explicit width and
        // height. The others name a ratio by number and carry nothing more.
        if (vui.aspect_ratio_idc == ExtendedSAR)
        {
            vui.sar_width = m_reader.ReadBits(16);
            vui.sar_height = m_reader.ReadBits(16);
        }
    }
    vui.overscan_info_present_flag = m_reader.ReadBit();
    if (vui.overscan_info_present_flag)
        vui.overscan_appropriate_flag = m_reader.ReadBit();
    vui.video_signal_type_present_flag = m_reader.ReadBit();
    if (vui.video_signal_type_present_flag)
    {
        vui.video_format = m_reader.ReadBits(3);
        vui.video_full_range_flag = m_reader.ReadBit();
        vui.colour_description_present_flag = m_reader.ReadBit();
        if (vui.colour_description_present_flag)
        {
            vui.colour_primaries = m_reader.ReadBits(8);
            vui.transfer_characteristics = m_reader.ReadBits(8);
            vui.matrix_coefficients = m_reader.ReadBits(8);
        }
    }
    vui.chroma_loc_info_present_flag = m_reader.ReadBit();
    if (vui.chroma_loc_info_present_flag)
    {
        vui.chroma_sample_loc_type_top_field = m_reader.ReadUE();
        vui.chroma_sample_loc_type_bottom_field = m_reader.ReadUE();
    }
    vui.timing_info_present_flag = m_reader.ReadBit();
    if (vui.timing_info_present_flag)
    {
        vui.num_units_in_tick = m_reader.ReadBits(32);
        vui.time_scale = m_reader.ReadBits(32);
        vui.fixed_frame_rate_flag = m_reader.ReadBit();
    }
    vui.nal_hrd_parameters_present_flag = m_reader.ReadBit();
    // The short circuit matters: HRD bits are consumed only when the flag just read is set. The
    // NAL set must be read completely before the VCL flag can be found.
    if (vui.nal_hrd_parameters_present_flag && !ParseHRDParameters(vui.nal_hrd))
        return false;
    vui.vcl_hrd_parameters_present_flag = m_reader.ReadBit();
    if (vui.vcl_hrd_parameters_present_flag && !ParseHRDParameters(vui.vcl_hrd))
        return false;
    // One low delay flag serves both HRD sets, so it is read once if either is present.
    if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag)
        vui.low_delay_hrd_flag = m_reader.ReadBit();
    vui.pic_struct_present_flag = m_reader.ReadBit();
    vui.bitstream_restriction_flag = m_reader.ReadBit();
    // The restriction group is the last part of the VUI, so without it nothing is left to read.
    if (!vui.bitstream_restriction_flag)
        return true;
    vui.motion_vectors_over_pic_boundaries_flag = m_reader.ReadBit();
    vui.max_bytes_per_pic_denom = m_reader.ReadUE();
    CheckRange(vui.max_bytes_per_pic_denom > 16, "MaxBytesPerPicDenom out of legal range", QM_PLACE);
    vui.max_bits_per_mb_denom = m_reader.ReadUE();
    CheckRange(vui.max_bits_per_mb_denom > 16, "MaxBitsPerMbDenom out of legal range", QM_PLACE);
    vui.log2_max_mv_length_horizontal = m_reader.ReadUE();
    CheckRange(vui.log2_max_mv_length_horizontal > 16, "Log2MaxMvLengthHorizontal out of legal range", QM_PLACE);
    vui.log2_max_mv_length_vertical = m_reader.ReadUE();
    CheckRange(vui.log2_max_mv_length_vertical > 16, "Log2MaxMvLengthVertical out of legal range", QM_PLACE);
    vui.num_reorder_frames = m_reader.ReadUE();
    vui.max_dec_frame_buffering = m_reader.ReadUE();
    return true;
}

// Reads one HRD set; the NAL and VCL sets share this layout. The three vectors run in parallel,
// with index i describing the same buffer specification in each.
bool CmVideoParserH264Implementation::ParseHRDParameters(SmH264HRDParameters& hrd)
{
    hrd.cpb_cnt_minus1 = m_reader.ReadUE();
    CheckRange(hrd.cpb_cnt_minus1 > 31, "CpbCntMinus1 out of legal range", QM_PLACE);
    // Widened before the addition so that the largest 32-bit value does not wrap to a count of 0.
    // The legal range of 0 to 31 means 1 to 32 entries.
    const uint64_t count = uint64_t{hrd.cpb_cnt_minus1} + 1;
    // This has to come before the vectors are sized, since the count is taken straight from the
    // stream.
    CheckCountFits(count, HRDEntryBits, QM_PLACE);
    hrd.bit_rate_scale = m_reader.ReadBits(4);
    hrd.cpb_size_scale = m_reader.ReadBits(4);
    hrd.bit_rate_value_minus1.assign(count, 0);
    hrd.cpb_size_value_minus1.assign(count, 0);
    hrd.cbr_flag.assign(count, false);
    for (uint64_t i = 0; i < count; ++i)
    {
        hrd.bit_rate_value_minus1[i] = m_reader.ReadUE();
        hrd.cpb_size_value_minus1[i] = m_reader.ReadUE();
        hrd.cbr_flag[i] = m_reader.ReadBit();
    }
    // These are field lengths in bits, used by timing data elsewhere in the stream. The first
    // three are coded minus 1, so 23 means 24 bits; time_offset_length is the length itself.
    hrd.initial_cpb_removal_delay_length_minus1 = m_reader.ReadBits(5);
    hrd.cpb_removal_delay_length_minus1 = m_reader.ReadBits(5);
    hrd.dpb_output_delay_length_minus1 = m_reader.ReadBits(5);
    hrd.time_offset_length = m_reader.ReadBits(5);
    return true;
}

bool CmVideoParserH264Implementation::ParseSequenceParametersSetExtensionRBSP(
    CmParsedVideoStreamUnitH264SequenceParameterSetExtension& extension)
{
    extension.SetSeqParameterSetId(m_reader.ReadUE());
    CheckRange(extension.GetSeqParameterSetId() > 31, "SeqParameterSetId out of legal range", QM_PLACE);
    extension.SetAuxFormatIdc(m_reader.ReadUE());
    // Format 0 means there is no auxiliary picture, and the alpha elements are then absent.
    if (extension.GetAuxFormatIdc() != 0)
    {
        extension.SetBitDepthAuxMinus8(m_reader.ReadUE());
        CheckRange(extension.GetBitDepthAuxMinus8() > 4, "BitDepthAuxMinus8 out of legal range", QM_PLACE);
        // The alpha values are one bit longer than an auxiliary sample: a stored 0 means 8-bit
        // samples and 9-bit alpha values. The depth must therefore be read before them.
        const uint32_t bits = extension.GetBitDepthAuxMinus8() + 9;
        extension.SetAlphaIncrFlag(m_reader.ReadBit());
        extension.SetAlphaOpaqueValue(m_reader.ReadBits(bits));
        extension.SetAlphaTransparentValue(m_reader.ReadBits(bits));
    }
    extension.SetAdditionalExtensionFlag(m_reader.ReadBit());
    return true;
}
} // namespace NmMediaProcessing
