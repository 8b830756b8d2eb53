#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include "Toolkits/Framework/PlaybackCache/PlaybackCacheTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using namespace NmToolkitTest;
using NmTestSupport::ScriptedFrames;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

using PlaybackCacheFrameIntervalTest = CmPlaybackCacheTest;

std::vector<SmScriptedItem> Joined(std::initializer_list<std::vector<SmScriptedItem>> runs)
{
    std::vector<SmScriptedItem> items;
    for (const auto& run : runs)
        items.insert(items.end(), run.begin(), run.end());
    return items;
}

std::vector<int64_t> BeginsOf(const std::vector<SmScriptedItem>& items)
{
    std::vector<int64_t> begins;
    for (const SmScriptedItem& item : items)
        begins.push_back(item.m_begin);
    return begins;
}

// A group whose frames lie before the group's own begin, and before the items around it: a
// spacing across it brackets a time that no span between entries holds.
std::vector<SmScriptedItem> WithDisplacedGroup(size_t singles)
{
    SmScriptedItem group;
    group.m_begin = group.m_end = 2040;
    group.m_frames = {1000, 1010};
    return Joined({ScriptedFrames(2000 - 40 * static_cast<int64_t>(singles - 1), 40, singles),
                   {group},
                   ScriptedFrames(2080, 5000, 2)});
}

TEST_F(PlaybackCacheFrameIntervalTest, EstimatesTheSpacingAroundATime)
{
    const struct
    {
        const char* name;
        std::vector<SmScriptedItem> recording;
        std::vector<int64_t> cached; // every item when empty
        int64_t time;
        int64_t expected; // milliseconds
    } cases[] = {
        {"inside a regular run: the spacing there", ScriptedFrames(1000, 40, 11), {}, 1100, 40},
        {"an uneven step: the step itself",
         Joined({ScriptedFrames(1000, 40, 6), ScriptedFrames(1260, 40, 5)}),
         {},
         1230,
         60},
        {"in a gap: the median", Joined({ScriptedFrames(1000, 40, 6), ScriptedFrames(2000, 40, 6)}), {}, 1600, 40},
        {"one spacing is no estimate", ScriptedFrames(1000, 40, 3), {1000, 1040}, 5000, 0},
        {"one entry", ScriptedFrames(1000, 40, 3), {1000}, 1000, 0},
        {"only linked entries are compared",
         Joined({ScriptedFrames(1000, 10, 2), ScriptedFrames(1500, 10, 1), ScriptedFrames(2000, 10, 2)}),
         {1000, 1010, 2000, 2010},
         1700,
         10},
        {"ten samples: the spacing around the time", WithDisplacedGroup(8), {}, 1200, 1070},
        {"nine samples: the median", WithDisplacedGroup(7), {}, 1200, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Script(c.recording);
        Cache(c.cached.empty() ? BeginsOf(c.recording) : c.cached);
        EXPECT_EQ(CmTimeSpan(0, 0, 0, 0, c.expected), m_cache->GetFrameInterval(CmTimeStamp(c.time)));
    }
}

// A median is kept for 100 ms; a spacing found around the time is not kept at all.
TEST_F(PlaybackCacheFrameIntervalTest, MedianIsReusedForAHundredMilliseconds)
{
    // 40 ms apart, then after a gap 10 ms apart.
    const std::vector<SmScriptedItem> recording = Joined({ScriptedFrames(1000, 40, 6), ScriptedFrames(3000, 10, 11)});
    Script(recording);
    Cache(BeginsOf(recording));
    const struct
    {
        int64_t advance;
        int64_t time;
        int64_t expected;
    } steps[] = {
        {0, 1100, 40},   // found around the time, not kept
        {0, 9000, 10},   // the median of all, kept
        {100, 1100, 10}, // still the kept median
        {1, 1100, 40},
    };
    for (const auto& step : steps)
    {
        m_clock.AdvanceMilliseconds(step.advance);
        EXPECT_EQ(CmTimeSpan(0, 0, 0, 0, step.expected), m_cache->GetFrameInterval(CmTimeStamp(step.time)))
            << step.time;
    }
    EXPECT_EQ(CmTimeSpan(0, 0, 0, 0, 10), m_cache->GetFrameInterval(CmTimeStamp(9000)));
    m_cache->Clear();
    EXPECT_EQ(CmTimeSpan(), m_cache->GetFrameInterval(CmTimeStamp(9000)));
}
} // namespace
