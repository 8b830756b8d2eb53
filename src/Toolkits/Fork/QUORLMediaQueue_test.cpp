/*
 * Checks the queue's trimming, numbering and group detection by pushing items whose begin times
 * identify them and comparing what is left. The first test runs with buffering off and mixes
 * frames with events, the second feeds an encoded stream with buffering on, and the third checks
 * the start decision item by item.
 */
#include "Toolkits/Fork/QUORLMediaQueue.h"

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Toolkits/Fork/ForkTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using NmForkTest::EventItem;
using NmForkTest::VideoItem;

// The begin times of the queued items, oldest first.
std::vector<int64_t> Times(const NmToolkit::CmQUORLMediaQueue& queue)
{
    // The queue holds the newest item at its front, so the walk runs in reverse to give push
    // order.
    std::vector<int64_t> times;
    for (auto item = queue.Items().rbegin(); item != queue.Items().rend(); ++item)
        times.push_back((*item)->GetBeginTimeStamp());
    return times;
}

std::shared_ptr<NmToolkit::ImData> AudioItem(int64_t time)
{
    auto* packet = new NmGenericByteData::CmGenericAudioStreamDataPacket(true);
    const NmToolkit::CmMediaData_NEW::byte_data_ptr_t bytes(packet);
    const uint8_t payload = 0;
    // The payload must be set before the item is built, because the item takes its data pointer
    // and size from the packet.
    packet->Allocate(1);
    packet->SetTimeStamp(NmTimeStamp::CmTimeStamp(time));
    packet->SetPayload(&payload, 1);
    return std::make_shared<NmToolkit::CmMediaData_NEW>(bytes, packet->GetPayload(), packet->GetPayloadSize(),
                                                        NmToolkit::CmMediaData_NEW::property_set_ptr_t(),
                                                        NmTimeStamp::CmTimeStamp(time), NmTimeStamp::CmTimeStamp(time));
}
} // namespace

TEST(QUORLMediaQueue, KeepsTheNewestMediaAndTenSparePlacesForOtherItems)
{
    NmToolkit::CmQUORLMediaQueue queue(3, false);
    for (int64_t time = 1; time <= 10; ++time)
        queue.Push(VideoItem(time, false));
    // Each push past the third finds four media items against a limit of 3 and drops the oldest,
    // but the counter still reaches 10.
    EXPECT_EQ((std::vector<int64_t>{8, 9, 10}), Times(queue));
    EXPECT_EQ(3u, queue.MediaCount());
    EXPECT_EQ(10u, queue.ItemCounter());

    for (int64_t time = 101; time <= 110; ++time)
        queue.Push(EventItem(time));
    // Three frames and ten events are exactly limit + 10, so nothing has been dropped yet.
    EXPECT_EQ(13u, queue.Items().size());
    EXPECT_EQ(3u, queue.MediaCount());
    // The eleventh takes the place of the oldest non-media item; the frames stay.
    queue.Push(EventItem(111));
    // 14 items exceed 3 + 10 by one, so event 101 goes although frames 8 to 10 are older.
    EXPECT_EQ((std::vector<int64_t>{8, 9, 10, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111}), Times(queue));
    // A new frame drops the oldest frame from behind the events; the numbering goes on.
    queue.Push(VideoItem(11, false));
    // 10 frames, 10 events, 1 event and 1 frame make 22 pushes; removals do not lower the number.
    EXPECT_EQ(22u, queue.ItemCounter());
    EXPECT_EQ(9, Times(queue).front());
    EXPECT_EQ(11, queue.Items().front()->GetBeginTimeStamp());

    queue.Clear();
    EXPECT_TRUE(queue.Items().empty());
    EXPECT_EQ(0u, queue.MediaCount());
    EXPECT_EQ(22u, queue.ItemCounter());
}

TEST(QUORLMediaQueue, BuffersTheCurrentGroupOfPicturesOfAnEncodedStream)
{
    const auto& frames = NmForkTest::H264Frames();
    ASSERT_EQ(70u, frames.size());
    std::vector<size_t> keys;
    for (size_t index = 0; index < frames.size(); ++index)
        if (frames[index].key)
            keys.push_back(index);
    // The group boundaries below are written out as 0, 30 and 60, so they hold only for a stream
    // with these key frames.
    ASSERT_EQ((std::vector<size_t>{0, 30, 60}), keys);

    NmToolkit::CmQUORLMediaQueue queue(3, true);
    for (size_t index = 0; index < frames.size(); ++index)
    {
        queue.Push(VideoItem(static_cast<int64_t>(index), frames[index].key, frames[index].bytes));
        const size_t gopStart = index < 30 ? 0 : index < 60 ? 30 : 60;
        // Numbers start at 1 and indexes at 0: the key frame at index 30 is item 31.
        EXPECT_EQ(gopStart + 1, queue.LastGopStart()) << index;
        // The group from its key frame, and at most two frames from before it.
        const size_t expected = index - gopStart + 1 + std::min<size_t>(gopStart, 2);
        // At index 30 the key frame trims the queue to 28, 29 and 30, which is 1 + 2 = 3 items; at
        // index 59 the group has grown to 30 + 2 = 32.
        EXPECT_EQ(expected, queue.Items().size()) << index;
    }
    // The key frame at index 60 left 58 and 59 before it, and the delta frames after it removed
    // nothing.
    EXPECT_EQ(58, Times(queue).front());
}

TEST(QUORLMediaQueue, OnlyVideoPacketsWithoutTheKeyBitDoNotStartAGroup)
{
    // Declared ahead of the cases so that it outlives the item that is given a pointer to its
    // bytes.
    const std::vector<uint8_t> junk = {1, 2, 3};
    struct SmCase
    {
        const char* what;
        std::shared_ptr<NmToolkit::ImData> item;
        bool start;
    } cases[] = {
        {"key frame", VideoItem(1, true), true},
        {"delta frame", VideoItem(1, false), false},
        {"audio packet", AudioItem(1), true},
        {"media without bytes",
         std::make_shared<NmToolkit::CmMediaData_NEW>(NmToolkit::CmMediaData_NEW::property_set_ptr_t()), true},
        {"media over bytes that hold no packet",
         std::make_shared<NmToolkit::CmMediaData_NEW>(
             NmToolkit::CmMediaData_NEW::byte_data_ptr_t(
                 new NmGenericByteData::CmGenericByteData(junk.data(), junk.size())),
             junk.data(), junk.size(), NmToolkit::CmMediaData_NEW::property_set_ptr_t(), NmTimeStamp::CmTimeStamp(1),
             NmTimeStamp::CmTimeStamp(1)),
         true},
        {"event", EventItem(1), false},
    };
    for (const SmCase& test : cases)
        EXPECT_EQ(test.start, NmToolkit::CmQUORLMediaQueue::IsGopStart(*test.item)) << test.what;

    // The GOP limit holds frames of one group beyond the normal limit; a non-start without any
    // start before it is trimmed normally.
    NmToolkit::CmQUORLMediaQueue queue(3, true);
    for (int64_t time = 1; time <= 5; ++time)
        queue.Push(VideoItem(time, false));
    // No start was seen, so the last start stays 0 and the limit stays 3 even with buffering on.
    EXPECT_EQ(3u, queue.Items().size());
    EXPECT_EQ(0u, queue.LastGopStart());
}
