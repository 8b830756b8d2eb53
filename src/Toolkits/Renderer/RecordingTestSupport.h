#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/ScriptedRecordingSource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Recordings of coded streams for the tests of what plays them back.
namespace NmToolkit::NmRecordingTest
{
using NmStreamAnalyzerTest::kStart;

// Groups of pictures of a coded stream as recorded items, a group at each key frame, in decode
// order with each frame's presentation time: 40 ms apart in display order from `first` (ms after
// kStart). The first item begins a recorded stretch.
inline std::vector<NmTestSupport::SmScriptedItem> Recorded(const NmTestSupport::SmEncodedStream& stream, int64_t first,
                                                           uint32_t codec)
{
    std::vector<int64_t> shown(stream.m_packets.size());
    for (size_t k = 0; k < stream.m_displayOrder.size(); ++k)
        shown[stream.m_displayOrder[k]] = first + 40 * static_cast<int64_t>(k);
    std::vector<NmTestSupport::SmScriptedItem> items;
    for (size_t i = 0; i < stream.m_packets.size(); ++i)
    {
        const int64_t time = kStart + shown[i];
        if (stream.m_packets[i].key)
        {
            items.push_back({});
            items.back().m_begin = time;
            items.back().m_sequenceStart = items.size() == 1;
        }
        items.back().m_frames.push_back(time);
        items.back().m_end = std::max(items.back().m_end, time);
        items.back().m_packets.push_back(NmStreamAnalyzerTest::VideoPacket(
            {.time = shown[i],
             .sequenceBegin = items.back().m_begin - kStart,
             .key = stream.m_packets[i].key,
             .codec = codec,
             .payload = std::vector<uint8_t>(stream.Data(i), stream.Data(i) + stream.Size(i))}));
    }
    return items;
}
} // namespace NmToolkit::NmRecordingTest
