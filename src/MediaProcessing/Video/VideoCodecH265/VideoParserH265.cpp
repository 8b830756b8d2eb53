/*
 * Reads one H.265 NAL unit front to back into a fresh result record. ParseVideoUnit skips the
 * start code, decodes the two-byte header and hands the same reader to the routine for the unit's
 * type. The fields have no byte alignment, so each routine must consume even the values it drops,
 * or everything after them is misread. All state lives in the local reader and result, and a
 * reader error leaves by exception, so a half-filled result never reaches the caller.
 */
#include "MediaProcessing/Video/VideoCodecH265/VideoParserH265.h"

#include "MediaProcessing/Video/VideoCodecCommon/ReaderUtility.h"

#include <algorithm>

namespace NmMediaProcessing
{
namespace
{
// A data source of fewer bytes holds no start code and header worth reading.
constexpr uint64_t SmallestUnit = 5;
// A longer run of leading zero bytes is no start code: the probe stops where 40 bits are left.
constexpr uint32_t ProbeLimitBits = 40;
constexpr uint32_t StartCode = 0x000001;

constexpr uint32_t VideoParameterSet = 32;
constexpr uint32_t SequenceParameterSet = 33;
constexpr uint32_t PictureParameterSet = 34;
// Random-access point types; their slices carry no_output_of_prior_pics_flag.
constexpr uint32_t FirstIrap = 16;
constexpr uint32_t LastIrap = 23;
// Types 22 and 23 are reserved: they count as VCL, but their payload is not read as a slice.
constexpr uint32_t LastSliceType = 21;
constexpr uint32_t IdrWithLeadingPictures = 19;
constexpr uint32_t IdrWithoutLeadingPictures = 20;
// sps_ext_or_max_sub_layers_minus1 of a layer above the base layer: the multi-layer form.
constexpr uint32_t MultiLayerExtension = 7;

bool IsSlice(uint32_t type)
{
    return type <= 9 || (type >= FirstIrap && type <= LastSliceType);
}

// The number of start-code bytes in front of the unit; 0 when it came without one. Looks only
// from byte boundaries, where the reader loads every byte again.
uint32_t ProbeStartCode(CmReaderUtility probe)
{
    uint32_t length = 3;
    if (probe.ReadBits(24, false) == StartCode)
        return length;
    while (probe.GetBitsToEnd() > ProbeLimitBits)
    {
        if (probe.ReadBits(8, false) != 0)
            return 0;
        probe.ReadBits(8);
        ++length;
        if (probe.ReadBits(24, false) == StartCode)
            return length;
    }
    return 0;
}
} // namespace

std::shared_ptr<ImH265VideoParserResult> CmVideoParserH265::ParseVideoUnit(const ImVideoParserDataSource& source) const
{
    auto result = std::make_shared<CmH265VideoParserResult>();
    if (source.GetSize() < SmallestUnit)
        return result;
    CmReaderUtility reader;
    reader.SetWorkData(source);
    const uint32_t startCode = ProbeStartCode(reader);
    for (uint32_t i = 0; i < startCode; ++i)
        reader.ReadBits(8);
    // Two header bytes and the first bit of a payload.
    if (reader.GetBitsToEnd() < 16)
        return result;
    // Leaves before any field is written, so the type stays 255.
    if (reader.ReadBit())
        return result;

    // The header bytes 26 01 give type 19 (010011), layer 0 and a temporal id plus one of 1, which
    // is read only to reach the payload.
    const uint32_t type = reader.ReadBits(6);
    result->m_nalUnitType = static_cast<uint8_t>(type);
    result->m_vcl = type < VideoParameterSet;
    result->m_parameterSet = type == VideoParameterSet || type == SequenceParameterSet || type == PictureParameterSet;
    result->m_idr = type == IdrWithLeadingPictures || type == IdrWithoutLeadingPictures;
    result->m_layerId = reader.ReadBits(6);
    reader.ReadBits(3);

    if (IsSlice(type))
        ParseSlice(reader, *result);
    else if (type == VideoParameterSet)
        ParseVideoParameterSet(reader, *result);
    else if (type == SequenceParameterSet)
        ParseSequenceParameterSet(reader, *result);
    else if (type == PictureParameterSet)
        result->m_parameterSetId = reader.ReadUE();
    // Reached also by types whose payload is not read, such as SEI: for them the header is enough.
    result->m_parsed = true;

    if (startCode == 0)
    {
        // Annex B requires the extra zero byte in front of parameter sets; other units get the
        // short form.
        if (result->m_parameterSet)
            result->m_startCodePrefix = {0x00, 0x00, 0x00, 0x01};
        else
            result->m_startCodePrefix = {0x00, 0x00, 0x01};
    }
    return result;
}

void CmVideoParserH265::ParseSlice(CmReaderUtility& reader, CmH265VideoParserResult& result)
{
    result.m_slicePosition = reader.ReadBit() ? 0 : 1;
    // Without this skip the flag would be taken as the first bit of the PPS id. For an IDR slice
    // starting with bits 1 0 1, the position is 0 and the PPS id is 0.
    if (result.m_nalUnitType >= FirstIrap && result.m_nalUnitType <= LastIrap)
        reader.ReadBit();
    result.m_referencedPpsId = reader.ReadUE();
}

void CmVideoParserH265::ParseVideoParameterSet(CmReaderUtility& reader, CmH265VideoParserResult& result)
{
    result.m_parameterSetId = reader.ReadBits(4);
    // Base layer internal and available flags, vps_max_layers_minus1.
    reader.ReadBits(2 + 6);
    const uint32_t maxSubLayersMinus1 = reader.ReadBits(3);
    result.m_maxSubLayersMinus1 = maxSubLayersMinus1;
    result.m_temporalIdNestingFlag = reader.ReadBit();
    reader.ReadBits(16);
    ParseProfileTierLevel(reader, result, maxSubLayersMinus1);
    const bool orderingInfoForEverySubLayer = reader.ReadBit();
    uint32_t largest = 0;
    // With the flag clear, only one set of values is present, for the highest sub-layer. For
    // maxSubLayersMinus1 of 2 the loop runs three times with the flag set and once without.
    for (uint32_t i = orderingInfoForEverySubLayer ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i)
    {
        largest = std::max(largest, reader.ReadUE());
        reader.ReadUE();
        reader.ReadUE();
    }
    result.m_maxDecPicBuffering = largest + 1;
}

void CmVideoParserH265::ParseSequenceParameterSet(CmReaderUtility& reader, CmH265VideoParserResult& result)
{
    result.m_parameterSetId = reader.ReadBits(4);
    const uint32_t maxSubLayersMinus1 = reader.ReadBits(3);
    result.m_maxSubLayersMinus1 = maxSubLayersMinus1;
    // This form ends early but still counts as parsed: width, height and profile keep their
    // initial zeros.
    if (result.m_layerId != 0 && maxSubLayersMinus1 == MultiLayerExtension)
    {
        // The sub-layer count and the rest come from the VPS's representation formats.
        reader.ReadUE();
        if (reader.ReadBit())
            reader.ReadBits(8);
        return;
    }
    result.m_temporalIdNestingFlag = reader.ReadBit();
    ParseProfileTierLevel(reader, result, maxSubLayersMinus1);
    reader.ReadUE();
    const uint32_t chromaFormatIdc = reader.ReadUE();
    result.m_chromaFormatIdc = chromaFormatIdc;
    // separate_colour_plane_flag is present only for 4:4:4, directly before the width.
    if (chromaFormatIdc == 3)
        reader.ReadBit();
    const uint32_t width = reader.ReadUE();
    const uint32_t height = reader.ReadUE();
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t top = 0;
    uint32_t bottom = 0;
    if (reader.ReadBit())
    {
        left = reader.ReadUE();
        right = reader.ReadUE();
        top = reader.ReadUE();
        bottom = reader.ReadUE();
    }
    // Window offsets count chroma samples, so they are scaled to luma: by 2 both ways for 4:2:0,
    // only horizontally for 4:2:2. A 4:2:0 picture coded 1088 high with a bottom offset of 4 gives
    // 1088 - 2 * 4 = 1080.
    const uint32_t subWidth = chromaFormatIdc == 1 || chromaFormatIdc == 2 ? 2 : 1;
    const uint32_t subHeight = chromaFormatIdc == 1 ? 2 : 1;
    result.m_width = width - subWidth * (left + right);
    result.m_height = height - subHeight * (top + bottom);
    result.m_bitDepthLumaMinus8 = reader.ReadUE();
    result.m_bitDepthChromaMinus8 = reader.ReadUE();
}

void CmVideoParserH265::ParseProfileTierLevel(CmReaderUtility& reader, CmH265VideoParserResult& result,
                                              uint32_t maxNumSubLayersMinus1)
{
    result.m_profileSpace = reader.ReadBits(2);
    result.m_tierFlag = reader.ReadBit();
    result.m_profileIdc = reader.ReadBits(5);
    result.m_profileCompatibilityFlags = reader.ReadBits(32);
    result.m_progressiveSourceFlag = reader.ReadBit();
    result.m_interlacedSourceFlag = reader.ReadBit();
    result.m_nonPackedConstraintFlag = reader.ReadBit();
    result.m_frameOnlyConstraintFlag = reader.ReadBit();
    // The upper 11 of the 43 bits are read in their own statement, because the operands of | have
    // no fixed order of evaluation.
    const uint64_t high = reader.ReadBits(11);
    result.m_constraintFlags = (high << 32) | reader.ReadBits(32);
    result.m_inbldFlag = reader.ReadBit();
    result.m_levelIdc = static_cast<uint8_t>(reader.ReadBits(8));
    if (maxNumSubLayersMinus1 == 0)
        return;
    // The flags of all sub-layers come before the first sub-layer's data, so they are kept until
    // then. The count comes from a 3-bit field, at most 7, and fits the arrays.
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (uint32_t i = 0; i < maxNumSubLayersMinus1; ++i)
    {
        profilePresent[i] = reader.ReadBit();
        levelPresent[i] = reader.ReadBit();
    }
    // Padding fills the flag pairs up to eight: with two sub-layers flagged, six pairs are
    // skipped, 16 bits in all.
    for (uint32_t i = maxNumSubLayersMinus1; i < 8; ++i)
        reader.ReadBits(2);
    for (uint32_t i = 0; i < maxNumSubLayersMinus1; ++i)
    {
        // A sub-layer profile takes 88 bits and a level 8, each present only if flagged; the
        // general values stored above stay untouched.
        if (profilePresent[i])
        {
            // Profile space, tier, profile, compatibility flags, the four source and constraint
            // flags, the 43 constraint bits and the inbld bit.
            reader.ReadBits(2 + 1 + 5);
            reader.ReadBits(32);
            reader.ReadBits(4);
            reader.ReadBits(32);
            reader.ReadBits(11 + 1);
        }
        if (levelPresent[i])
            reader.ReadBits(8);
    }
}
} // namespace NmMediaProcessing
