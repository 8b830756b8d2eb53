#pragma once

#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace NmToolkitTest
{
using NmTestSupport::CmScriptedRecordingSource;
using NmTestSupport::SmScriptedItem;
using calls_t = std::vector<std::string>;

inline std::string MoveToCall(int64_t time, uint32_t criterion)
{
    return "MoveTo(" + std::to_string(time) + "," + std::to_string(criterion) + ")";
}

inline std::vector<int64_t> Times(int64_t first, int64_t spacing, size_t count)
{
    std::vector<int64_t> times;
    for (size_t i = 0; i < count; ++i)
        times.push_back(first + static_cast<int64_t>(i) * spacing);
    return times;
}

// The begin time of the data an item hands out; 0 for none. Deletes the item.
inline int64_t BeginOf(NmToolkit::ImData* data)
{
    const std::unique_ptr<NmToolkit::ImData> item(data);
    return item != nullptr ? item->GetBeginTimeStamp() : 0;
}

// Two groups of pictures with B frames, their frames in stored (decoding) order: 1000-1240 and
// 1280-1400, frames 40 ms apart.
inline std::vector<SmScriptedItem> StoredOutOfTimeOrder()
{
    std::vector<SmScriptedItem> groups(2);
    groups[0].m_frames = {1000, 1120, 1040, 1080, 1240, 1160, 1200};
    groups[1].m_frames = {1280, 1400, 1320, 1360};
    for (SmScriptedItem& group : groups)
    {
        group.m_begin = group.m_frames.front();
        group.m_end = *std::max_element(group.m_frames.begin(), group.m_frames.end());
    }
    return groups;
}

// Open groups of pictures in stored order, as x265 makes them: each group after the first
// begins at a key picture that its leading pictures precede in time, and with B frames the
// latest pictures of a group come after its last stored one. A group's span runs from its key
// frame to its last stored frame, so frames lie outside their group's span on both sides.
inline std::vector<SmScriptedItem> OpenGroups()
{
    std::vector<SmScriptedItem> groups(3);
    groups[0].m_frames = {1000, 1080, 1040, 1240, 1160, 1120, 1200};
    groups[1].m_frames = {1400, 1320, 1280, 1360, 1560, 1480, 1440, 1520};
    groups[2].m_frames = {1800, 1720, 1640, 1600, 1680, 1760, 1880, 1840};
    for (SmScriptedItem& group : groups)
    {
        group.m_begin = group.m_frames.front();
        group.m_end = group.m_frames.back();
    }
    return groups;
}

// A source toolkit with the live face alone.
class CmLiveOnlySource : public NmToolkit::ImLiveSourceToolkit
{
public:
    void Break() override {}
    void Connect(const NmToolkit::property_names_t&, NmToolkit::property_names_t&, int64_t) override {}
    void Connect(int64_t) override {}
    void Disconnect() override {}
    void UpdateConfiguration(const NmToolkit::configuration_list_t&) override {}
    void UpdateConfiguration(const std::string&, const std::string&) override {}
    void StartLiveStream(NmToolkit::stream_selection_t) override {}
    void UpdateLiveStreamSelection(NmToolkit::stream_selection_t) override {}
    void StopLiveStream() override {}
    bool GetLiveData(NmToolkit::ImData*&, int64_t) override { return false; }
};

// A cache over a scripted recording. The clock is simulated, so entries at an open end expire
// only when a test advances it.
class CmPlaybackCacheTest : public ::testing::Test
{
protected:
    void Script(std::vector<SmScriptedItem> recording)
    {
        m_cache.reset();
        m_source = std::make_unique<CmScriptedRecordingSource>(std::move(recording));
        m_cache = std::make_unique<NmToolkit::CmPlaybackCache>(m_source.get());
    }

    // The begin time of the current item, read through GetData (which counts as a hand-out).
    int64_t Current() const
    {
        NmToolkit::ImData* data = nullptr;
        if (m_cache->GetData(data) != NmToolkit::ImPlaybackSourceToolkit::get_data_status_ok)
            return 0;
        return BeginOf(data);
    }

    // Reads the items beginning at these times into the cache, in this order, and forgets the
    // calls that took.
    void Cache(const std::vector<int64_t>& times)
    {
        for (const int64_t time : times)
            ASSERT_EQ(NmToolkit::ImPlaybackSourceToolkit::move_status_ok,
                      m_cache->MoveTo(time, NmToolkit::ImPlaybackSourceToolkit::search_at_or_after))
                << time;
        m_source->TakeCalls();
    }

    NmPlatform::CmSimulatedClock m_clock;
    std::unique_ptr<CmScriptedRecordingSource> m_source;
    std::unique_ptr<NmToolkit::CmPlaybackCache> m_cache;
};
} // namespace NmToolkitTest
