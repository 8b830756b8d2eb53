/*
 * Tests the prebuffer's release of contiguous runs and the cursor's pacing on generated packages.
 * Package builds these with equal begin and end stamps, so their ends follow from the frame count,
 * and offsets from T0 stand for times. The prebuffer table adds packages step by step and takes
 * after each step, so its expected values depend on the steps before.
 */
#include "Toolkits/Audio/AudioPlaybackCursor.h"
#include "Toolkits/Audio/AudioPrebuffer.h"

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using NmToolkit::CmAudioPlaybackCursor;
using NmToolkit::CmAudioPrebuffer;
using NmToolkit::ImData;

constexpr int64_t T0 = 1'700'000'000'000;

// A package of 8 kHz mono audio beginning at `begin`: `frames` sample frames, its end stamped
// like its begin so that its length comes from the packet alone.
std::shared_ptr<ImData> Package(int64_t begin, uint32_t frames)
{
    auto* packet = new NmGenericByteData::CmGenericAudioStreamDataPacket(true);
    // Holds the packet from here on, while the raw pointer goes on serving the setters below.
    const NmToolkit::CmMediaData_NEW::byte_data_ptr_t bytes(packet);
    packet->Allocate(frames);
    packet->SetCodec(3);
    packet->SetChannelCount(1);
    packet->SetBitsPerSample(8);
    // With one byte a frame at 8000 Hz, 800 frames are 800 bytes and last 100 ms; 160 frames last
    // 20 ms.
    packet->SetSamplingRate(8000);
    packet->SetNumberOfSamples(frames);
    return std::make_shared<NmToolkit::CmMediaData_NEW>(
        bytes, packet->GetPayload(), packet->GetPayloadSize(), NmToolkit::CmMediaData_NEW::property_set_ptr_t(),
        NmTimeStamp::CmTimeStamp(begin), NmTimeStamp::CmTimeStamp(begin));
}

// 100 ms packages at these offsets from T0.
std::vector<int64_t> Begins(const std::vector<std::shared_ptr<ImData>>& packages)
{
    std::vector<int64_t> begins;
    for (const auto& package : packages)
        begins.push_back(package->GetBeginTimeStamp() - T0);
    return begins;
}

TEST(AudioPrebuffer, ReleasesContiguousRunsOnceFilled)
{
    // Each step adds a 100 ms package at the offset and shows what a take of the ready packages
    // hands out.
    struct SmStep
    {
        int64_t offset;
        CmAudioPrebuffer::EmAddResult added;
        std::vector<int64_t> released;
    };
    struct SmCase
    {
        const char* label;
        int64_t prebuffer;
        std::vector<SmStep> steps;
    };
    using R = CmAudioPrebuffer;
    // The gap case traced: the packages at 0 and 100 reach 200 ms and are taken, leaving the last
    // end at 200. The one at 250 begins more than 1 ms later, so filling restarts until 350
    // completes 200 ms again. In the step back, 50 lies before the last end of 200 and clears the
    // queue, so three more packages are needed for 300 ms.
    const SmCase cases[] = {
        {"prebuffer 0 holds the first package for the second",
         0,
         {{0, R::Filling, {}}, {100, R::BecameReady, {0, 100}}, {200, R::WasReady, {200}}, {300, R::WasReady, {300}}}},
        {"500 ms need five packages, then all go at once",
         500,
         {{0, R::Filling, {}},
          {100, R::Filling, {}},
          {200, R::Filling, {}},
          {300, R::Filling, {}},
          {400, R::BecameReady, {0, 100, 200, 300, 400}}}},
        {"a 50 ms gap while ready fills again",
         200,
         {{0, R::Filling, {}},
          {100, R::BecameReady, {0, 100}},
          {250, R::Filling, {}},
          {350, R::BecameReady, {250, 350}}}},
        {"a step back in time drops what is held",
         300,
         {{0, R::Filling, {}},
          {100, R::Filling, {}},
          {50, R::Filling, {}},
          {150, R::Filling, {}},
          {250, R::BecameReady, {50, 150, 250}}}},
        {"1 ms apart still counts as contiguous", 0, {{0, R::Filling, {}}, {101, R::BecameReady, {0, 101}}}},
    };
    for (const SmCase& entry : cases)
    {
        // One buffer serves all steps of a case, because readiness and the last end carry over
        // from step to step.
        CmAudioPrebuffer prebuffer(entry.prebuffer);
        for (const SmStep& step : entry.steps)
        {
            SCOPED_TRACE(std::string(entry.label) + " at " + std::to_string(step.offset));
            EXPECT_EQ(prebuffer.Add(Package(T0 + step.offset, 800)), step.added);
            // Taking while still filling must return nothing and also leave the queue intact, or
            // the fifth step of the 500 ms case could not release five packages.
            EXPECT_EQ(Begins(prebuffer.TakeReady()), step.released);
        }
    }
}

TEST(AudioPrebuffer, ContiguousRunStopsAtAGapAndTellsItsShape)
{
    // 1000 ms is more than the test adds, so the buffer does not become ready; TakeContiguousRun
    // works regardless.
    CmAudioPrebuffer prebuffer(1000);
    for (const int64_t offset : {0, 100, 500})
        prebuffer.Add(Package(T0 + offset, 800));
    EXPECT_FALSE(prebuffer.IsFull());
    EXPECT_EQ(prebuffer.FrontBegin(), T0);
    // Three times 100 ms; the hole between 200 and 500 does not count.
    EXPECT_EQ(prebuffer.Duration(), 300);
    // The last package ends at 600, so a begin at 700 leaves a gap and one at 600 does not.
    EXPECT_TRUE(prebuffer.HasGapBefore(*Package(T0 + 700, 800)));
    EXPECT_FALSE(prebuffer.HasGapBefore(*Package(T0 + 600, 800)));
    EXPECT_EQ(Begins(prebuffer.TakeContiguousRun()), (std::vector<int64_t>{0, 100}));
    // The first run stopped because 500 lies beyond 200 + 1; the rest then forms a run of its own.
    EXPECT_EQ(Begins(prebuffer.TakeContiguousRun()), (std::vector<int64_t>{500}));
    EXPECT_EQ(prebuffer.FrontBegin(), 0);
}

TEST(AudioPlaybackCursor, CountsPacketDurationsAndSkipsPastHoles)
{
    CmAudioPlaybackCursor cursor(T0);
    // The position equals the media start, so it is due exactly at the wall start.
    EXPECT_EQ(cursor.DueTime(NmTimeStamp::CmTimeStamp(5000), NmTimeStamp::CmTimeStamp(T0)),
              NmTimeStamp::CmTimeStamp(5000));
    // 20 ms packages stamped a millisecond short: the position follows the packets, not the stamps.
    const auto first = Package(T0, 160);
    cursor.Advance(first);
    EXPECT_EQ(cursor.Position(), NmTimeStamp::CmTimeStamp(T0));
    cursor.Advance(Package(T0 + 19, 160));
    EXPECT_EQ(cursor.Position(), NmTimeStamp::CmTimeStamp(T0 + 30)) << "the end of two packets less 10 ms";
    // The held package begins at T0 + 19 and lasts 20 ms, so it ends at T0 + 39 and nearness
    // reaches up to T0 + 1039 inclusive.
    EXPECT_TRUE(cursor.IsNear(*Package(T0 + 1039, 160)));
    EXPECT_FALSE(cursor.IsNear(*Package(T0 + 1040, 160)));
    const auto far = Package(T0 + 5000, 160);
    cursor.Advance(far);
    EXPECT_EQ(cursor.Position(), NmTimeStamp::CmTimeStamp(T0 + 5000)) << "afresh after a hole";
    // The held package ends at T0 + 5020, and the skip goes 10 ms past that. The second skip has
    // no package to start from and adds 10 ms to the position.
    cursor.Skip();
    EXPECT_EQ(cursor.Position(), NmTimeStamp::CmTimeStamp(T0 + 5030));
    EXPECT_FALSE(cursor.Held());
    cursor.Skip();
    EXPECT_EQ(cursor.Position(), NmTimeStamp::CmTimeStamp(T0 + 5040));
}
} // namespace
