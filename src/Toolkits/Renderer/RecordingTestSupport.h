#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/FfmpegBytes.h"
#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"
#include "Toolkits/Renderer/VideoDataProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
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

constexpr int64_t SecondStretch = 3920; // 3 s after the first stretch's last frame at 920

// Two recorded stretches of H.264 with B frames, stored in decoding order, served through a
// playback cache and a provider on the simulated clock: 24 frames from 0 ms and, after a 3 s
// gap, 12 from 3920 ms, shown in a 160 x 120 window.
class CmTwoStretchesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Pictures enlarged from a smaller pattern, so that scaling them down to the window does not
        // depend on how a scaler treats the pattern's sharp edges.
        s_first = NmTestSupport::EncodeTestStream("80x60", 24, "-vf scale=320:240 -c:v libx264 -g 12 -bf 2", "h264")
                      .release();
        s_second =
            NmTestSupport::EncodeTestStream("80x60", 12, "-vf scale=320:240,hflip -c:v libx264 -g 12 -bf 2", "h264")
                .release();
    }
    static void TearDownTestSuite()
    {
        delete s_first;
        delete s_second;
    }

    CmTwoStretchesTest()
    {
        for (const NmTestSupport::SmEncodedStream* stream : {s_first, s_second})
            EXPECT_FALSE(std::is_sorted(stream->m_displayOrder.begin(), stream->m_displayOrder.end()))
                << "stored order must differ from time order";
        std::vector<NmTestSupport::SmScriptedItem> recording = Recorded(*s_first, 0, 10);
        for (auto& item : Recorded(*s_second, SecondStretch, 10))
            recording.push_back(std::move(item));
        m_source = std::make_unique<NmTestSupport::CmScriptedRecordingSource>(std::move(recording));
        m_cache = std::make_shared<CmPlaybackCache>(m_source.get());
        m_provider = std::make_shared<CmVideoDataProvider>(m_cache, 7, 0);
    }

    static ImRendererToolkit::SmImageRenderingParameters Window()
    {
        ImRendererToolkit::SmImageRenderingParameters parameters;
        parameters.windowWidth = 160;
        parameters.windowHeight = 120;
        return parameters;
    }

    // ffmpeg's picture at `time`, scaled to the window.
    static std::vector<uint8_t> Expected(int64_t time)
    {
        const bool second = time >= SecondStretch;
        const NmTestSupport::SmEncodedStream& stream = second ? *s_second : *s_first;
        const int64_t frame = (time - (second ? SecondStretch : 0)) / 40;
        return NmTestSupport::FfmpegBytes(stream.m_bytes, "-f h264",
                                          "-vf 'select=eq(n\\," + std::to_string(frame) +
                                              "),scale=160:120' -vsync 0 -frames:v 1 -pix_fmt bgra -f rawvideo");
    }

    static inline NmTestSupport::SmEncodedStream* s_first = nullptr;
    static inline NmTestSupport::SmEncodedStream* s_second = nullptr;

    NmPlatform::CmSimulatedClock m_clock;
    NmPlatform::CmD3D11FaultScope m_faults;
    std::unique_ptr<NmTestSupport::CmScriptedRecordingSource> m_source;
    std::shared_ptr<CmPlaybackCache> m_cache;
    std::shared_ptr<CmVideoDataProvider> m_provider;
};
} // namespace NmToolkit::NmRecordingTest
