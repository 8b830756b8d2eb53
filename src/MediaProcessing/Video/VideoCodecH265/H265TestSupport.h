#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoParserH265.h"
#include "TestSupport/BitWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

// H.265 NAL units laid out bit by bit from the syntax of ITU-T H.265 clause 7.3, for the tests
// of the parser, the unit search and the analyzer.
namespace NmH265Test
{
using NmTestSupport::CmBitWriter;

// A whole unit: start code (0, 3 or 4 bytes), the two header bytes and the escaped payload.
inline std::vector<uint8_t> Nal(uint32_t type, const CmBitWriter& payload, uint32_t startCode = 4, uint32_t layerId = 0,
                                uint32_t temporalIdPlus1 = 1)
{
    // Built whole: GCC 12 at -O2 takes a push_back followed by an insert for a read past the end.
    std::vector<uint8_t> unit = startCode == 4   ? std::vector<uint8_t>{0, 0, 0, 1}
                                : startCode == 3 ? std::vector<uint8_t>{0, 0, 1}
                                                 : std::vector<uint8_t>{};
    const std::vector<uint8_t> header = CmBitWriter().U(1, 0).U(6, type).U(6, layerId).U(3, temporalIdPlus1).ToBytes();
    unit.insert(unit.end(), header.begin(), header.end());
    const std::vector<uint8_t> body = NmTestSupport::WithEmulationPrevention(payload.ToBytes());
    unit.insert(unit.end(), body.begin(), body.end());
    return unit;
}

struct SmSubLayer
{
    bool profilePresent = false;
    bool levelPresent = false;
};

struct SmProfile
{
    uint32_t space = 0;
    bool tier = false;
    uint32_t idc = 1;
    uint32_t compatibility = 0x60000000;
    bool progressive = true;
    bool interlaced = false;
    bool nonPacked = false;
    bool frameOnly = true;
    uint64_t constraints = 0;
    bool inbld = false;
    uint32_t level = 93;
    std::vector<SmSubLayer> subLayers;
};

inline void WriteProfileTierLevel(CmBitWriter& w, const SmProfile& p, uint32_t maxSubLayersMinus1)
{
    w.U(2, p.space).Flag(p.tier).U(5, p.idc).U(32, p.compatibility);
    w.Flag(p.progressive).Flag(p.interlaced).Flag(p.nonPacked).Flag(p.frameOnly);
    w.U(43, p.constraints).Flag(p.inbld).U(8, p.level);
    if (maxSubLayersMinus1 == 0)
        return;
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i)
        w.Flag(p.subLayers.at(i).profilePresent).Flag(p.subLayers.at(i).levelPresent);
    for (uint32_t i = maxSubLayersMinus1; i < 8; ++i)
        w.U(2, 0);
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i)
    {
        if (p.subLayers[i].profilePresent)
            w.U(2, 1).Flag(true).U(5, 2).U(32, 0xFFFFFFFF).U(4, 0xF).U(43, 0x7FFFFFFFFFF).Flag(true);
        if (p.subLayers[i].levelPresent)
            w.U(8, 0xAA);
    }
}

struct SmVps
{
    uint32_t id = 0;
    uint32_t maxSubLayersMinus1 = 0;
    bool temporalIdNesting = true;
    SmProfile profile;
    bool orderingInfoPresent = true;
    // vps_max_dec_pic_buffering_minus1 of the sub-layers written.
    std::vector<uint32_t> decPicBufferingMinus1 = {4};
};

inline CmBitWriter VpsPayload(const SmVps& v)
{
    CmBitWriter w;
    w.U(4, v.id).Flag(true).Flag(true).U(6, 0).U(3, v.maxSubLayersMinus1).Flag(v.temporalIdNesting).U(16, 0xFFFF);
    WriteProfileTierLevel(w, v.profile, v.maxSubLayersMinus1);
    w.Flag(v.orderingInfoPresent);
    for (const uint32_t buffering : v.decPicBufferingMinus1)
        w.UE(buffering).UE(2).UE(5);
    // vps_max_layer_id, vps_num_layer_sets_minus1, no timing, no extension.
    w.U(6, 0).UE(0).Flag(false).Flag(false);
    return w.Trailing();
}

struct SmSps
{
    uint32_t vpsId = 0;
    uint32_t maxSubLayersMinus1 = 0;
    SmProfile profile;
    uint32_t chromaFormatIdc = 1;
    uint32_t width = 320;
    uint32_t height = 240;
    bool conformanceWindow = false;
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t top = 0;
    uint32_t bottom = 0;
    uint32_t bitDepthLumaMinus8 = 0;
    uint32_t bitDepthChromaMinus8 = 0;
};

inline CmBitWriter SpsPayload(const SmSps& s)
{
    CmBitWriter w;
    w.U(4, s.vpsId).U(3, s.maxSubLayersMinus1).Flag(true);
    WriteProfileTierLevel(w, s.profile, s.maxSubLayersMinus1);
    w.UE(0).UE(s.chromaFormatIdc);
    if (s.chromaFormatIdc == 3)
        w.Flag(false);
    w.UE(s.width).UE(s.height).Flag(s.conformanceWindow);
    if (s.conformanceWindow)
        w.UE(s.left).UE(s.right).UE(s.top).UE(s.bottom);
    w.UE(s.bitDepthLumaMinus8).UE(s.bitDepthChromaMinus8);
    // log2_max_pic_order_cnt_lsb_minus4 and the rest, which the parser does not read.
    w.UE(4).Flag(true).UE(4).UE(2).UE(5);
    return w.Trailing();
}

inline CmBitWriter PpsPayload(uint32_t id)
{
    // pps_seq_parameter_set_id and a few bits of the rest, which the parser does not read.
    return CmBitWriter().UE(id).UE(0).Flag(false).U(16, 0x2C5A).Trailing();
}

// A slice segment header's start and a few bytes of slice data.
inline CmBitWriter SlicePayload(uint32_t type, bool first, uint32_t ppsId)
{
    CmBitWriter w;
    w.Flag(first);
    if (type >= 16 && type <= 23)
        w.Flag(false);
    w.UE(ppsId).U(16, 0xA5C3);
    return w.Trailing();
}

inline std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& units)
{
    std::vector<uint8_t> out;
    for (const auto& unit : units)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

inline std::shared_ptr<NmMediaProcessing::ImH265VideoParserResult> Parse(const std::vector<uint8_t>& unit)
{
    NmMediaProcessing::CmVideoParserDataSourceBufferSpan source;
    source.Append(unit.data(), unit.size());
    return NmMediaProcessing::CmVideoParserH265().ParseVideoUnit(source);
}
} // namespace NmH265Test
