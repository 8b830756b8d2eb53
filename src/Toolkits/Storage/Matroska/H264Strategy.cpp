/*
 * Builds the codec private data once, in the constructor, and converts frames as they are written.
 * Both steps find their units with the same search, so offsets count from the byte after a start
 * code. Without a usable SPS and PPS in the first item the private data stays empty, while frames
 * are converted all the same.
 */
#include "Toolkits/Storage/Matroska/H264Strategy.h"

#include "Toolkits/Storage/Matroska/LengthPrefixedUnits.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

#include <optional>

namespace NmToolkit
{
namespace
{
constexpr uint8_t SpsType = 7;
constexpr uint8_t PpsType = 8;
} // namespace

CmH264Strategy::CmH264Strategy(const ImMediaData* firstItem)
    : CmVideoStrategyBase("V_MPEG4/ISO/AVC", "h264")
{
    BuildCodecPrivate(firstItem);
}

void CmH264Strategy::BuildCodecPrivate(const ImMediaData* firstItem)
{
    m_codecPrivate.clear();
    if (!firstItem)
        return;
    const uint8_t* body = firstItem->GetMediaBodyPointer();
    std::optional<SmNalUnit> sps;
    std::optional<SmNalUnit> pps;
    for (const auto& unit : FindNalUnitsH264(body, firstItem->GetMediaBodySize()))
    {
        // A set too long for the record's length field counts as absent; it still travels in-band.
        if (unit.length > MaxRecordUnitLength)
            continue;
        if (unit.nalUnitType == SpsType)
            sps = unit;
        else if (unit.nalUnitType == PpsType)
            pps = unit;
    }
    // The record copies bytes 1 to 3 of the SPS, so a unit shorter than 4 bytes cannot fill it.
    if (!sps || sps->length < 4 || !pps)
        return;
    const uint8_t* spsBytes = body + sps->offset;
    // An SPS beginning 67 64 00 1F gives 01 64 00 1F FF E1: version, profile, compatibility,
    // level, then 4-byte unit lengths (low two bits 3) and one SPS (low five bits 1).
    m_codecPrivate = {1, spsBytes[1], spsBytes[2], spsBytes[3], 0xFF, 0xE1};
    AppendWithLength16(m_codecPrivate, spsBytes, sps->length);
    m_codecPrivate.push_back(1);
    AppendWithLength16(m_codecPrivate, body + pps->offset, pps->length);
}

void CmH264Strategy::WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber,
                                int64_t timeOffset, bool keyFrame)
{
    if (trackNumber != 1)
    {
        WriteUnchanged(emitter, *frame, trackNumber, timeOffset, keyFrame);
        return;
    }
    const uint8_t* body = frame->GetMediaBodyPointer();
    WriteLengthPrefixedBlock(emitter, body, FindNalUnitsH264(body, frame->GetMediaBodySize()), trackNumber, timeOffset,
                             keyFrame);
}
} // namespace NmToolkit
