#include "Toolkits/Framework/PlaybackCache/VideoDataAccessAdapter.h"

#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCacheTestSupport.h"
#include "TestSupport/SlotOrder.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace NmToolkit;
using namespace NmTestSupport;
using namespace NmToolkitTest;
using NmGenericByteData::CmGenericByteData;
using NmMediaProcessing::ImVideoDataAccess;
using NmTestSupport::ScriptedFrames;
using NmTestSupport::ScriptedGroups;
using NmTimeStamp::CmTimeStamp;

// The frame time in the header of a delivered video stream packet; 0 when none was delivered.
int64_t FrameTimeOf(const CmGenericByteData& packet)
{
    if (packet.IsEmpty())
        return 0;
    const NmGenericByteData::CmGenericVideoStreamDataPacket video(packet.GetBuffer(), packet.GetSize());
    return video.GetFrameTime().GetMilliseconds();
}

std::shared_ptr<const ImPrivacyMaskProperty> Mask(uint64_t identifier)
{
    return std::make_shared<CmPrivacyMaskProperty>(identifier, NmMediaProcessing::CmPrivacyMaskGridDefinition(1, 1));
}

class VideoDataAccessAdapterTest : public CmPlaybackCacheTest
{
protected:
    // Groups of four frames 40 ms apart: 1000-1120, 1160-1280, 1320-1440, 1480-1600.
    void ScriptGroups(std::vector<SmScriptedItem> recording = ScriptedGroups(1000, 40, 4, 4))
    {
        Script(std::move(recording));
        m_adapter = std::make_unique<CmVideoDataAccessAdapter>(m_source.get());
    }

    // The frame time delivered for the request, 0 for none, and the calls it took.
    std::pair<int64_t, calls_t> Get(int64_t time, uint32_t match, bool keyFramesOnly = false)
    {
        CmGenericByteData packet;
        const bool delivered = m_adapter->GetVideoData(CmTimeStamp(time), match, keyFramesOnly, packet);
        EXPECT_EQ(delivered, !packet.IsEmpty());
        return {FrameTimeOf(packet), m_source->TakeCalls()};
    }

    std::unique_ptr<CmVideoDataAccessAdapter> m_adapter;
};

TEST(VideoDataAccessInterface, OperationsKeepTheirSlotOrder)
{
    EXPECT_EQ(Slot(1), SlotOf(&ImVideoDataAccess::Reset));
    ExpectConsecutive("ImVideoDataAccess",
                      {SlotOf(&ImVideoDataAccess::Reset), SlotOf(&ImVideoDataAccess::GetVideoData),
                       SlotOf(&ImVideoDataAccess::HasVideoData), SlotOf(&ImVideoDataAccess::FindVideoDataTime),
                       SlotOf(&ImVideoDataAccess::FindNextStoredFrameTime)});
}

TEST_F(VideoDataAccessAdapterTest, RefusesWhatItCannotServe)
{
    CmLiveOnlySource liveOnly;
    try
    {
        CmVideoDataAccessAdapter adapter(&liveOnly);
        ADD_FAILURE() << "no error";
    }
    catch (const CmToolkitIntegrityError<0>& e)
    {
        EXPECT_EQ("Specified toolkit does not support playback interface", e.GetDetail());
    }

    ScriptGroups();
    CmVideoDataAccessAdapter overCache(m_cache.get());
    CmGenericByteData packet;
    CmTimeStamp time;
    const std::function<void()> requests[] = {
        [&] { m_adapter->GetVideoData(CmTimeStamp(1000), 6, false, packet); },
        [&] { m_adapter->HasVideoData(CmTimeStamp(1000), 7, true); },
        [&] { m_adapter->FindVideoDataTime(CmTimeStamp(1000), 6, false, time); },
        [&] { overCache.FindVideoDataTime(CmTimeStamp(1000), 6, true, time); },
    };
    for (const auto& request : requests)
    {
        try
        {
            request();
            ADD_FAILURE() << "no error";
        }
        catch (const CmToolkitIntegrityError<0>& e)
        {
            EXPECT_EQ(0u, e.GetDetail().find("Unknown time match value ("));
        }
    }
    EXPECT_EQ(calls_t{}, m_source->TakeCalls());

    m_source->FailNext("MoveTo");
    EXPECT_THROW(m_adapter->GetVideoData(CmTimeStamp(1000), 4, false, packet), CmStreamError<0>);
}

// Within the group delivered last the frame is found without asking the source: the matching
// frame whose begin lies nearest to t, the earlier one on equal distance.
TEST_F(VideoDataAccessAdapterTest, FramesOfTheCurrentGroupNeedNoSource)
{
    ScriptGroups();
    const struct
    {
        int64_t time;
        uint32_t match;
        int64_t frame;
        calls_t calls;
    } requests[] = {
        {1170, 3, 1160, {MoveToCall(1170, 2), "GetData"}},
        {1230, 0, 1240, {}},
        {1230, 1, 1200, {}},
        {1230, 2, 1240, {}},
        {1230, 3, 1200, {}},
        {1230, 4, 1240, {}},
        {1220, 4, 1200, {}},
        {1280, 3, 1280, {}},
        // Outside the span as the match counts its ends, or an exact match: the source is asked.
        {1280, 0, 1320, {MoveToCall(1280, 3), "GetData", MoveToCall(1320, 1), "GetData"}},
        {1320, 5, 1320, {MoveToCall(1320, 0), "GetData"}},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(std::to_string(r.time) + " match " + std::to_string(r.match));
        EXPECT_EQ(std::make_pair(r.frame, r.calls), Get(r.time, r.match));
    }
}

// The group the source names may not hold the frame: the one beside it is tried, and when
// nothing lies in the asked direction, the group nearest to t.
TEST_F(VideoDataAccessAdapterTest, LooksAtTheNeighbouringGroup)
{
    const struct
    {
        const char* name;
        int64_t time;
        uint32_t match;
        bool keyFramesOnly;
        int64_t frame;
        calls_t calls;
    } requests[] = {
        {"before, from the following group",
         1390,
         1,
         false,
         1360,
         {MoveToCall(1390, 1), "GetData", MoveToCall(1280, 3), "GetData"}},
        {"after, from the group around t",
         1250,
         0,
         false,
         1280,
         {MoveToCall(1250, 3), "GetData", MoveToCall(1320, 1), "GetData"}},
        {"after, the previous group ends before t",
         1290,
         0,
         false,
         1320,
         {MoveToCall(1290, 3), "GetData", MoveToCall(1320, 1), "GetData"}},
        {"after, nothing later: the nearest group",
         1550,
         0,
         false,
         1560,
         {MoveToCall(1550, 3), MoveToCall(1550, 0), "GetData"}},
        {"before, nothing earlier", 900, 1, false, 0, {MoveToCall(900, 1), MoveToCall(900, 0), "GetData"}},
        {"key frame after", 1250, 0, true, 1320, {MoveToCall(1250, 3), "GetData"}},
        {"key frame at or before", 1250, 3, true, 1160, {MoveToCall(1250, 2), "GetData"}},
        {"key frame exactly, but t is no key frame", 1200, 5, true, 0, {MoveToCall(1200, 0), "GetData"}},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.name);
        ScriptGroups();
        EXPECT_EQ(std::make_pair(r.frame, r.calls), Get(r.time, r.match, r.keyFramesOnly));
    }

    // A single packet answers the retry: no frame for a request after the end.
    ScriptGroups(ScriptedFrames(1000, 100, 3));
    EXPECT_EQ(std::make_pair(int64_t{0}, calls_t{MoveToCall(1250, 3), MoveToCall(1250, 0), "GetData"}), Get(1250, 0));
    EXPECT_EQ(std::make_pair(int64_t{1100}, calls_t{MoveToCall(1050, 3), "GetData", MoveToCall(1100, 1), "GetData"}),
              Get(1050, 0));
}

TEST_F(VideoDataAccessAdapterTest, KeepsTheMaskOfTheItemBeforeForItsSpan)
{
    const struct
    {
        const char* name;
        uint64_t first; // mask identifiers; 0: no mask
        uint64_t second;
        bool sameMaskObject; // after the second delivery
    } cases[] = {
        {"mask, then none", 7, 0, false},
        {"same identifier twice", 7, 7, true},
        {"no identifier twice", CmPrivacyMaskProperty::NoIdentifier, CmPrivacyMaskProperty::NoIdentifier, false},
        {"none, then a mask", 0, 9, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<SmScriptedItem> groups = ScriptedGroups(1000, 40, 4, 2);
        if (c.first != 0)
            groups[0].m_privacyMask = Mask(c.first);
        if (c.second != 0)
            groups[1].m_privacyMask = Mask(c.second);
        ScriptGroups(groups);
        EXPECT_EQ(nullptr, m_adapter->GetPrivacyMask(CmTimeStamp(1000)));
        ASSERT_EQ(1000, Get(1000, 2).first);
        const std::shared_ptr<ImPrivacyMaskProperty> first = m_adapter->GetPrivacyMask(CmTimeStamp(1000));
        EXPECT_EQ(c.first == 0, first == nullptr);
        ASSERT_EQ(1160, Get(1160, 2).first);
        const std::shared_ptr<ImPrivacyMaskProperty> second = m_adapter->GetPrivacyMask(CmTimeStamp(1160));
        if (c.sameMaskObject)
        {
            EXPECT_EQ(first, second);
            EXPECT_EQ(first, m_adapter->GetPrivacyMask(CmTimeStamp(1000)));
            continue;
        }
        EXPECT_EQ(c.second == 0, second == nullptr);
        if (second != nullptr)
        {
            EXPECT_EQ(c.second, second->GetMaskIdentifier());
        }
        EXPECT_NE(first, second);
        // The earlier item's span, both ends included, keeps its mask.
        EXPECT_EQ(first, m_adapter->GetPrivacyMask(CmTimeStamp(1000)));
        EXPECT_EQ(first, m_adapter->GetPrivacyMask(CmTimeStamp(1120)));
        EXPECT_EQ(second, m_adapter->GetPrivacyMask(CmTimeStamp(1121)));
        EXPECT_EQ(second, m_adapter->GetPrivacyMask(CmTimeStamp(999)));
    }
}

// Over a playback cache that knows the neighbours the frame time comes from the cache alone;
// otherwise from the header of the packet the request delivers.
TEST_F(VideoDataAccessAdapterTest, FindsFrameTimes)
{
    ScriptGroups();
    Cache({1160, 1320});
    CmVideoDataAccessAdapter overCache(m_cache.get());
    const struct
    {
        CmVideoDataAccessAdapter& adapter;
        int64_t time;
        uint32_t match;
        bool keyFramesOnly;
        int64_t frame;
        calls_t calls;
    } requests[] = {
        {overCache, 1250, 0, false, 1280, {}},
        {overCache, 1250, 0, true, 1320, {}},
        {overCache, 1290, 3, false, 1280, {}},
        {overCache, 1550, 0, false, 1560, {MoveToCall(1550, 3), MoveToCall(1550, 0), "GetData"}},
        {*m_adapter, 1250, 0, false, 1280, {MoveToCall(1250, 3), "GetData", MoveToCall(1320, 1), "GetData"}},
        {*m_adapter, 1700, 0, false, 0, {MoveToCall(1700, 3), MoveToCall(1700, 0), "GetData"}},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(std::to_string(r.time) + " match " + std::to_string(r.match));
        CmTimeStamp frame;
        EXPECT_EQ(r.frame != 0, r.adapter.FindVideoDataTime(CmTimeStamp(r.time), r.match, r.keyFramesOnly, frame));
        if (r.frame != 0)
        {
            EXPECT_EQ(CmTimeStamp(r.frame), frame);
        }
        EXPECT_EQ(r.calls, m_source->TakeCalls());
    }
}

// The frame stored after another is the next of its group, or the key frame of the next group,
// though B frames put frames of other times between them; single frames follow in time.
TEST_F(VideoDataAccessAdapterTest, FindsTheFrameStoredNext)
{
    ScriptGroups(StoredOutOfTimeOrder());
    CmVideoDataAccessAdapter overCache(m_cache.get());
    const struct
    {
        CmVideoDataAccessAdapter& adapter;
        int64_t time;
        int64_t next; // 0: none
    } requests[] = {
        {*m_adapter, 1000, 1120}, {*m_adapter, 1120, 1040}, {*m_adapter, 1240, 1160}, {*m_adapter, 1200, 1280},
        {*m_adapter, 1400, 1320}, {*m_adapter, 1360, 0},    {overCache, 1080, 1240},  {overCache, 1200, 1280},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.time);
        CmTimeStamp next;
        ASSERT_EQ(r.next != 0, r.adapter.FindNextStoredFrameTime(CmTimeStamp(r.time), next));
        if (r.next != 0)
        {
            EXPECT_EQ(CmTimeStamp(r.next), next);
        }
    }

    ScriptGroups(ScriptedFrames(1000, 40, 3));
    CmTimeStamp next;
    ASSERT_TRUE(m_adapter->FindNextStoredFrameTime(CmTimeStamp(1040), next));
    EXPECT_EQ(CmTimeStamp(1080), next);
}

// Each request finds the frame its match names by the frames' own times, though the group that
// holds it begins after or ends before the time.
TEST_F(VideoDataAccessAdapterTest, FramesOutsideTheirGroupsSpanAreFound)
{
    const struct
    {
        const char* name;
        int64_t time;
        uint32_t match;
        int64_t frame;
    } requests[] = {
        {"a latest picture, after its group's end", 1240, 2, 1240},
        {"after the last stored frame: the latest picture", 1200, 0, 1240},
        {"after it: the next group's leading picture", 1240, 0, 1280},
        {"at or before, among the next group's leading pictures", 1300, 3, 1280},
        {"before the next group's key frame: its leading picture", 1400, 1, 1360},
        {"before a leading picture: the group before's latest", 1280, 1, 1240},
        {"nearest, beside the group before's end", 1290, 4, 1280},
        {"after a group's end, before the leading pictures", 1540, 0, 1560},
        {"at or after, past the recording's last stored frame", 1870, 2, 1880},
        {"exactly a leading picture", 1600, 5, 1600},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.name);
        ScriptGroups(OpenGroups());
        EXPECT_EQ(r.frame, Get(r.time, r.match).first);
        CmTimeStamp frame;
        ScriptGroups(OpenGroups());
        ASSERT_TRUE(m_adapter->FindVideoDataTime(CmTimeStamp(r.time), r.match, false, frame));
        EXPECT_EQ(r.frame, frame.GetMilliseconds());
        // Over a cache that holds every group, which answers from its entries where it can.
        ScriptGroups(OpenGroups());
        Cache({1000, 1400, 1800});
        CmVideoDataAccessAdapter overCache(m_cache.get());
        ASSERT_TRUE(overCache.FindVideoDataTime(CmTimeStamp(r.time), r.match, false, frame));
        EXPECT_EQ(r.frame, frame.GetMilliseconds());
    }
}

// From the first key frame, the frame stored next leads through every frame of every group in
// the order they were stored, leading and latest pictures too, each delivered by the read of its
// time.
TEST_F(VideoDataAccessAdapterTest, TheStoredOrderRunsThroughOpenGroups)
{
    ScriptGroups(OpenGroups());
    std::vector<int64_t> stored;
    for (const SmScriptedItem& group : OpenGroups())
        stored.insert(stored.end(), group.m_frames.begin(), group.m_frames.end());
    std::vector<int64_t> walked;
    CmTimeStamp time(stored.front());
    for (size_t step = 0; step <= stored.size(); ++step)
    {
        EXPECT_EQ(time.GetMilliseconds(), Get(time.GetMilliseconds(), 2).first);
        walked.push_back(time.GetMilliseconds());
        if (!m_adapter->FindNextStoredFrameTime(time, time))
            break;
    }
    EXPECT_EQ(stored, walked);
}

// Asking whether there is data has the effects of getting it; a reset forgets it, and empties a
// cache underneath.
TEST_F(VideoDataAccessAdapterTest, HasVideoDataAndReset)
{
    ScriptGroups();
    CmVideoDataAccessAdapter overCache(m_cache.get());
    EXPECT_TRUE(overCache.HasVideoData(CmTimeStamp(1170), 3, false));
    EXPECT_EQ((calls_t{MoveToCall(1170, 2), "GetData"}), m_source->TakeCalls());
    EXPECT_TRUE(overCache.HasVideoData(CmTimeStamp(1250), 0, false));
    EXPECT_EQ(calls_t{}, m_source->TakeCalls());
    EXPECT_FALSE(overCache.HasVideoData(CmTimeStamp(1200), 5, true));
    EXPECT_FALSE(m_cache->GetCachedTimes().empty());

    overCache.Reset();
    EXPECT_TRUE(m_cache->GetCachedTimes().empty());
    EXPECT_TRUE(overCache.HasVideoData(CmTimeStamp(1250), 3, false));
    EXPECT_EQ((calls_t{MoveToCall(1250, 2), "GetData"}), m_source->TakeCalls());
}

// Bare JPEG pictures hold no time: each goes out dated by its item, so that frame times and the
// decoder's pictures are those of the recording, not the time of reading.
TEST_F(VideoDataAccessAdapterTest, BarePicturesKeepTheirItemsTimes)
{
    const CmTempDirectory temp;
    ASSERT_EQ("", EncodeTestVideo(temp / "picture.jpg", "64x48", 1, "-c:v mjpeg", "mjpeg"));
    const std::vector<uint8_t> jpeg = ReadFileBytes(temp / "picture.jpg");
    ASSERT_TRUE(CmGenericByteData::IsRawJPEGBuffer(jpeg.data(), jpeg.size()));
    std::vector<SmScriptedItem> recording;
    for (const int64_t time : {1000, 1040, 1080})
        recording.push_back({.m_begin = time, .m_end = time, .m_packets = {jpeg}});
    ScriptGroups(recording);

    CmGenericByteData packet;
    ASSERT_TRUE(m_adapter->GetVideoData(CmTimeStamp(1040), 5, false, packet));
    const NmGenericByteData::CmRawVideoByteDataAccess access(packet, false);
    ASSERT_NE(nullptr, access.m_payload);
    EXPECT_EQ(CmTimeStamp(1040), access.m_timeStamp);
    EXPECT_EQ(1u, access.m_codec);
    EXPECT_EQ(jpeg, std::vector<uint8_t>(access.m_payload, access.m_payload + access.m_payloadSize));
    CmTimeStamp frame;
    ASSERT_TRUE(m_adapter->FindVideoDataTime(CmTimeStamp(1040), 0, false, frame));
    EXPECT_EQ(CmTimeStamp(1080), frame);
    ASSERT_TRUE(m_adapter->FindVideoDataTime(CmTimeStamp(1070), 3, true, frame));
    EXPECT_EQ(CmTimeStamp(1040), frame);
}
} // namespace
