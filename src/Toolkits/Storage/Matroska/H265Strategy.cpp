/*
 * Collects the parameter sets and SEI units of the first item, parses the VPS and SPS among them,
 * and packs both results into the codec private data during construction. The parser member is
 * therefore created before the record is built. Frames written later do not touch the record:
 * those on track 1 are split by the same unit search and given length prefixes, the others go out
 * as they are.
 */
#include "Toolkits/Storage/Matroska/H265Strategy.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoFactoryH265.h"
#include "Toolkits/Storage/Matroska/LengthPrefixedUnits.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

#include <array>

namespace NmToolkit
{
namespace
{
// The unit types of the record's arrays, in the record's order.
constexpr std::array<uint8_t, 5> ArrayTypes = {32, 33, 34, 39, 40};
constexpr uint8_t VpsType = 32;
constexpr uint8_t SpsType = 33;
// The record counts an array's units in 2 bytes, so units past 65535 of one type are left out.
constexpr uint64_t MaxArrayUnits = 0xFFFF;
constexpr uint64_t StartCodeLength = 3;

// Writes the low `bytes` bytes of the value, highest first: 0x0102 in 4 bytes becomes 00 00 01 02.
// Higher bits are dropped.
void AppendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
} // namespace

CmH265Strategy::CmH265Strategy(const ImMediaData* firstItem)
    : CmVideoStrategyBase("V_MPEGH/ISO/HEVC", "h265")
    , m_parser(NmMediaProcessing::CmVideoFactoryH265().CreateParser())
{
    BuildCodecPrivate(firstItem);
}

void CmH265Strategy::BuildCodecPrivate(const ImMediaData* firstItem)
{
    m_codecPrivate.clear();
    const uint8_t* body = firstItem ? firstItem->GetMediaBodyPointer() : nullptr;
    const uint64_t size = firstItem ? firstItem->GetMediaBodySize() : 0;
    std::array<std::vector<SmNalUnit>, ArrayTypes.size()> lists;
    std::shared_ptr<NmMediaProcessing::ImH265VideoParserResult> vps;
    std::shared_ptr<NmMediaProcessing::ImH265VideoParserResult> sps;
    for (const auto& unit : FindNalUnitsH265(body, size))
    {
        // A unit too long for the record's length field counts as absent; it still travels in-band.
        if (unit.length > MaxRecordUnitLength)
            continue;
        for (size_t list = 0; list < ArrayTypes.size(); ++list)
            if (unit.nalUnitType == ArrayTypes[list] && lists[list].size() < MaxArrayUnits)
                lists[list].push_back(unit);
        // The last VPS and the last SPS supply the record's header fields, while the arrays also
        // keep the earlier ones.
        if (unit.nalUnitType == VpsType || unit.nalUnitType == SpsType)
        {
            NmMediaProcessing::CmVideoParserDataSourceBufferSpan source;
            // Steps back over the start code so that the parser sees it in front of the unit; this
            // needs an offset of at least 3.
            source.Append(body + unit.offset - StartCodeLength, unit.length + StartCodeLength);
            auto result = m_parser->ParseVideoUnit(source);
            (unit.nalUnitType == VpsType ? vps : sps) = std::move(result);
        }
    }
    // Without a parsed VPS and SPS the private data ends after this version byte.
    m_codecPrivate.push_back(1);
    if (!vps || !sps)
        return;
    // Profile space in the top two bits, tier in bit 5, profile in the low five: space 0, high
    // tier and profile 1 give 0x21.
    m_codecPrivate.push_back(static_cast<uint8_t>((vps->GetProfileSpace() & 3) << 6 | (vps->GetTierFlag() ? 0x20 : 0) |
                                                  (vps->GetProfileIdc() & 0x1F)));
    AppendBigEndian(m_codecPrivate, vps->GetProfileCompatibilityFlags(), 4);
    // Fills 48 bits: four flags in bits 47 to 44, 43 constraint bits in 43 to 1 and the last flag
    // in bit 0. The mask keeps wider constraint values out of the four flags above.
    const uint64_t constraints =
        uint64_t{vps->GetProgressiveSourceFlag()} << 47 | uint64_t{vps->GetInterlacedSourceFlag()} << 46 |
        uint64_t{vps->GetNonPackedConstraintFlag()} << 45 | uint64_t{vps->GetFrameOnlyConstraintFlag()} << 44 |
        (vps->GetConstraintFlags() & ((uint64_t{1} << 43) - 1)) << 1 | uint64_t{vps->GetInbldFlag()};
    AppendBigEndian(m_codecPrivate, constraints, 6);
    m_codecPrivate.push_back(vps->GetLevelIdc());
    // Reserved bits are set to 1, and segmentation, parallelism and average frame rate are 0,
    // which means unspecified. 8-bit 4:2:0 video gives FD F8 F8 for the three computed bytes,
    // 10-bit gives FD FA FA.
    m_codecPrivate.insert(m_codecPrivate.end(),
                          {0xF0, 0x00, 0xFC, static_cast<uint8_t>(0xFC | (sps->GetChromaFormatIdc() & 3)),
                           static_cast<uint8_t>(0xF8 | (sps->GetBitDepthLumaMinus8() & 7)),
                           static_cast<uint8_t>(0xF8 | (sps->GetBitDepthChromaMinus8() & 7)), 0x00, 0x00});
    // The low two bits, 3, announce the 4-byte unit lengths that WriteFrame produces. One temporal
    // layer with nesting gives 1 << 3 | 4 | 3 = 0x0F.
    m_codecPrivate.push_back(static_cast<uint8_t>(((sps->GetMaxSubLayersMinus1() + 1) & 7) << 3 |
                                                  (sps->GetTemporalIdNestingFlag() ? 4 : 0) | 3));
    // The number of arrays comes before the arrays, so the filled ones are counted first.
    uint8_t arrays = 0;
    for (const auto& list : lists)
        arrays += list.empty() ? 0 : 1;
    m_codecPrivate.push_back(arrays);
    for (size_t list = 0; list < ArrayTypes.size(); ++list)
    {
        if (lists[list].empty())
            continue;
        // The top bit of this byte stays 0, which says that units of this type may also occur in
        // the frames, where the conversion keeps them.
        m_codecPrivate.push_back(ArrayTypes[list]);
        AppendBigEndian(m_codecPrivate, lists[list].size(), 2);
        for (const auto& unit : lists[list])
            AppendWithLength16(m_codecPrivate, body + unit.offset, unit.length);
    }
}

void CmH265Strategy::WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber,
                                int64_t timeOffset, bool keyFrame)
{
    if (trackNumber != 1)
    {
        WriteUnchanged(emitter, *frame, trackNumber, timeOffset, keyFrame);
        return;
    }
    const uint8_t* body = frame->GetMediaBodyPointer();
    WriteLengthPrefixedBlock(emitter, body, FindNalUnitsH265(body, frame->GetMediaBodySize()), trackNumber, timeOffset,
                             keyFrame);
}
} // namespace NmToolkit
