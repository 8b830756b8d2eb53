#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace NmVideoStreamCollectorTest
{
using CmCollector = NmMediaProcessing::CmVideoStreamCollector<NmMediaProcessing::SmVideoStreamConverterTraits>;

// One frame into the collector as the legacy input does it: on verdict 2 a view of the bytes,
// which the caller keeps, joins the GOP.
inline uint32_t Feed(CmCollector& collector, const std::vector<uint8_t>& bytes)
{
    const NmGenericByteData::CmGenericVideoStreamDataPacket packet(bytes.data(), bytes.size());
    const uint32_t verdict = collector.HandleFrame(packet);
    if (verdict == CmCollector::FrameToStore)
        collector.AppendPacket(CmCollector::PacketPtr(new NmGenericByteData::CmGenericVideoStreamDataPacket(
            bytes.data(), bytes.size())));
    return verdict;
}

inline uint16_t Word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The block header fields the collector writes, read at their offsets.
struct SmBlockHeader
{
    uint32_t type = 0;
    uint32_t flags = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t word2 = 0;
    uint16_t frames = 0;
};

inline SmBlockHeader ReadHeader(const NmGenericByteData::CmGenericVideoByteDataBlock& block)
{
    const uint8_t* h = block.GetBuffer();
    SmBlockHeader header;
    header.type = Word16(h);
    header.flags = static_cast<uint32_t>(Word16(h + 4)) << 16 | Word16(h + 6);
    header.width = Word16(h + 28);
    header.height = Word16(h + 30);
    header.word2 = Word16(h + 32);
    header.frames = Word16(h + 34);
    return header;
}
} // namespace NmVideoStreamCollectorTest
