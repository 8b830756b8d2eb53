#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/EncodedVideo.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Streams that ffmpeg encodes at test time, written packet by packet as the payload files of
// probe items: each packet a video stream packet stamped with its picture's presentation time
// (40 ms a picture from T0), or the bare picture for JPEG.
namespace NmChainTest
{
struct SmCodedItems
{
    std::unique_ptr<NmTestSupport::SmEncodedStream> stream;
    // In stream (decoding) order.
    std::vector<std::string> files;
    std::vector<int64_t> times;
    std::vector<bool> keys;

    // Packet i as a probe item; `extra` adds attributes (flags, mask, ...).
    std::string Item(size_t i, const std::string& extra = "") const
    {
        const std::string begin = std::to_string(times[i]);
        return "<item kind=\"video\" begin=\"" + begin + "\" end=\"" + begin + "\" payload=\"" + files[i] + "\" " +
               extra + "/>";
    }
    std::string Items(size_t first, size_t count, const std::string& extra = "") const
    {
        std::string xml;
        for (size_t i = first; i < first + count && i < files.size(); ++i)
            xml += Item(i, extra);
        return xml;
    }
    // Every packet as a probe item in presentation order, as a recording indexed by time holds
    // frames stored one to an item; the packets' sequence numbers keep their stream order.
    std::string ItemsInTimeOrder() const
    {
        std::vector<size_t> order(files.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return times[a] < times[b]; });
        std::string xml;
        for (const size_t i : order)
            xml += Item(i);
        return xml;
    }
    // The first packet of every group of pictures: the key frames, in stream order.
    std::vector<size_t> GroupStarts() const
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] || i == 0)
                starts.push_back(i);
        return starts;
    }
    // Group g (its packets from one key frame to the next) as a recorded group whose data is a
    // block of `blockType`, from its key frame's time to its latest picture's.
    std::string Group(size_t g, uint32_t blockType, const std::string& extra = "") const
    {
        const std::vector<size_t> starts = GroupStarts();
        const size_t end = g + 1 < starts.size() ? starts[g + 1] : files.size();
        std::string frames;
        std::string payloads;
        int64_t last = times[starts[g]];
        for (size_t i = starts[g]; i < end; ++i)
        {
            frames += std::to_string(times[i]) + " ";
            payloads += files[i] + " ";
            last = std::max(last, times[i]);
        }
        return "<item kind=\"video\" begin=\"" + std::to_string(times[starts[g]]) + "\" end=\"" + std::to_string(last) +
               "\" frames=\"" + frames + "\" payload=\"" + payloads + "\" block=\"" + std::to_string(blockType) +
               "\" " + extra + "/>";
    }
};

// ffprobe reads a bare MJPEG stream in chunks of its own: the pictures are found by their
// start-of-image markers instead, which the coded data never holds.
inline void SplitPictures(NmTestSupport::SmEncodedStream& s)
{
    s.m_packets.clear();
    s.m_displayOrder.clear();
    const std::vector<uint8_t>& b = s.m_bytes;
    for (size_t i = 0; i + 2 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF)
        {
            if (!s.m_packets.empty())
                s.m_packets.back().size = i - s.m_packets.back().pos;
            s.m_displayOrder.push_back(static_cast<uint32_t>(s.m_packets.size()));
            s.m_packets.push_back({.pos = i, .size = b.size() - i, .key = true});
        }
}

// `codec` 0 keeps the pictures bare (raw JPEG); the first picture is shown `offset` ms after T0.
// With `keysAtIdr` only the packets of IDR pictures are key, as from a camera that begins its
// groups there: H.264 recovery points and H.265 CRA pictures stay inside the groups.
inline SmCodedItems EncodeItems(const std::string& size, int frames, const std::string& encode,
                                const std::string& format, uint32_t codec, int64_t offset = 0, bool keysAtIdr = false)
{
    SmCodedItems items;
    items.stream = NmTestSupport::EncodeTestStream(size, frames, encode, format);
    NmTestSupport::SmEncodedStream& s = *items.stream;
    if (format == "mjpeg")
        SplitPictures(s);
    std::vector<int64_t> presentation(s.m_packets.size(), 0);
    for (size_t shown = 0; shown < s.m_displayOrder.size(); ++shown)
        if (s.m_displayOrder[shown] < presentation.size())
            presentation[s.m_displayOrder[shown]] = offset + 40 * static_cast<int64_t>(shown);
    if (keysAtIdr)
        for (size_t i = 0; i < s.m_packets.size(); ++i)
            s.m_packets[i].key = NmTestSupport::HoldsIdrPicture(
                s.Data(i), s.Size(i), codec == 14 ? NmTestSupport::EmAnnexB::H265 : NmTestSupport::EmAnnexB::H264);
    for (size_t i = 0; i < s.m_packets.size(); ++i)
    {
        std::vector<uint8_t> payload(s.Data(i), s.Data(i) + s.Size(i));
        const std::vector<uint8_t> bytes =
            codec == 0 ? payload
                       : NmStreamAnalyzerTest::VideoPacket({.sequenceNumber = static_cast<uint16_t>(i),
                                                            .time = presentation[i],
                                                            .key = s.m_packets[i].key,
                                                            .codec = codec,
                                                            .payload = payload});
        const std::string file = s.m_directory / ("packet_" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        items.files.push_back(file);
        items.times.push_back(T0 + presentation[i]);
        items.keys.push_back(s.m_packets[i].key);
    }
    return items;
}
} // namespace NmChainTest
