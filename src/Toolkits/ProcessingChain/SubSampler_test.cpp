#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;

using times_t = std::vector<int64_t>;

std::string Subsampler(const std::string& attributes, const std::vector<CmItem>& live)
{
    return Chain("<video_subsampler " + attributes + ">" + Probe("<live>" + Xml(live) + "</live>") +
                 "</video_subsampler>");
}

// Reads `count` items without time limit (the script has them all ready) and gives their times
// from T0.
times_t ReadTimes(CmChainUnderTest& chain, size_t count)
{
    times_t times;
    for (size_t i = 0; i < count; ++i)
        if (const auto time = chain.ReadLive(-1))
            times.push_back(*time - T0);
    return times;
}

class SubSamplerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }

    CmProbeService m_service;
};

TEST_F(SubSamplerTest, PassesAboutOneKeyFramePerInterval)
{
    std::vector<CmItem> late;
    for (const int64_t time : {0, 400, 600, 610, 650})
        late.emplace_back(T0 + time);
    const struct
    {
        std::string settings;
        std::vector<CmItem> live;
        times_t passed;
    } cases[] = {
        // 25 frames a second: the frames up to 40 ms late keep the count at every 250 ms.
        {"", Frames(T0, 40, 26), {0, 280, 520, 760, 1000}},
        {"interval='250.9' jitter='40'", Frames(T0, 40, 26), {0, 280, 520, 760, 1000}},
        // Much later: counted again from the frame's time minus the jitter, so 610 is due.
        {"", late, {0, 400, 610}},
        {"interval='0'", Frames(T0, 40, 4), {0, 40, 80, 120}},
        {"interval='inf'", Frames(T0, 40, 4), {0}},
        // Only key frames are pictures to pass.
        {"interval='40'", Frames(T0, 40, 8, 2), {0, 80, 160, 240}},
        {"enable='false'", Frames(T0, 40, 4, 2), {0, 40, 80, 120}},
        {"enable='TRUE'", Frames(T0, 40, 4, 2), {0, 40, 80, 120}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        CmChainUnderTest chain(Subsampler(c.settings, c.live));
        chain.StartLive();
        EXPECT_EQ(c.passed, ReadTimes(chain, c.passed.size()));
        // What is left is dropped.
        EXPECT_EQ(std::nullopt, chain.ReadLive(0));
    }
}

TEST_F(SubSamplerTest, MediaThatIsNoPictureIsDroppedAndOtherItemsPass)
{
    CmChainUnderTest chain(
        Subsampler("", {CmItem(T0), CmItem(T0 + 40).Delta(), CmItem(T0 + 300, "audio"), CmItem(T0 + 300, "metadata"),
                        CmItem(T0 + 310, "status"), CmItem(T0 + 320, "event"), CmItem(T0 + 330, "image"),
                        CmItem(T0 + 340), CmItem(T0 + 600)}));
    chain.StartLive();
    const auto next = [&](auto* kind)
    {
        ImData* data = nullptr;
        EXPECT_TRUE(chain.Live().GetLiveData(data, -1));
        const std::unique_ptr<ImData> item(data);
        EXPECT_NE(nullptr, dynamic_cast<decltype(kind)>(data));
        return item ? item->GetBeginTimeStamp() - T0 : -1;
    };
    EXPECT_EQ(0, next(static_cast<ImMediaData*>(nullptr)));
    EXPECT_EQ(310, next(static_cast<ImLiveStatusData*>(nullptr)));
    EXPECT_EQ(320, next(static_cast<ImEventData*>(nullptr)));
    // An image is a picture too, and moves the count on.
    EXPECT_EQ(330, next(static_cast<ImImage*>(nullptr)));
    EXPECT_EQ(600, next(static_cast<ImMediaData*>(nullptr)));
}

TEST_F(SubSamplerTest, EveryStartPassesTheFirstPicture)
{
    CmChainUnderTest chain(Subsampler("", Frames(T0, 40, 3)));
    chain.StartLive();
    EXPECT_EQ(0, *chain.ReadLive(-1) - T0);
    chain.Live().StopLiveStream();
    chain.Live().StartLiveStream(nullptr);
    EXPECT_EQ(40, *chain.ReadLive(-1) - T0);
    EXPECT_EQ(std::nullopt, chain.ReadLive(0));
}

// The frames arrive every 40 ms and are all dropped: each request to the probe gets what is left
// of the 100 ms, and the call ends when they have passed.
TEST_F(SubSamplerTest, ATimeOutCountsFromTheStartOfTheCall)
{
    const CmLibraryClock clock(m_service);
    std::vector<CmItem> frames;
    for (const int64_t time : {0, 40, 80, 120})
        frames.push_back(CmItem(T0 + time).Delta().At(T0 + time));
    CmChainUnderTest chain(Subsampler("", frames));
    chain.StartLive();
    std::optional<int64_t> read = 0;
    NmTestSupport::CmBackgroundCall call([&] { read = chain.ReadLive(100); });
    for (const std::string request : {"GetLiveData(100)", "GetLiveData(60)", "GetLiveData(20)"})
    {
        ASSERT_TRUE(m_service.Await(request, request == "GetLiveData(100)" ? 2 : 1)) << request;
        ASSERT_TRUE(clock.WaitForWaiters());
        if (request != "GetLiveData(20)")
            clock.Advance(40);
    }
    EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches([&](int64_t step) { clock.Advance(step); }, call, 20));
    EXPECT_EQ(std::nullopt, read);
    EXPECT_EQ((calls_t{"Connect", "StartLiveStream", "GetLiveData(100)", "GetLiveData(100)", "GetLiveData(60)",
                       "GetLiveData(20)"}),
              m_service.Take());
}

TEST_F(SubSamplerTest, AFrameDroppedWhenTheTimeIsUpEndsTheCall)
{
    const CmLibraryClock clock(m_service);
    std::vector<CmItem> frames;
    for (const int64_t time : {0, 50, 100})
        frames.push_back(CmItem(T0 + time).Delta().At(T0 + time));
    frames.push_back(CmItem(T0 + 100));
    CmChainUnderTest chain(Subsampler("", frames));
    chain.StartLive();
    std::optional<int64_t> read = 0;
    NmTestSupport::CmBackgroundCall call([&] { read = chain.ReadLive(100); });
    for (const std::string request : {"GetLiveData(100)", "GetLiveData(50)"})
    {
        ASSERT_TRUE(m_service.Await(request, request == "GetLiveData(100)" ? 2 : 1)) << request;
        ASSERT_TRUE(clock.WaitForWaiters());
        clock.Advance(50);
    }
    ASSERT_TRUE(call.WaitForEnd());
    EXPECT_EQ(std::nullopt, read);
    // The key frame ready at the same time is left for the next call.
    EXPECT_EQ((calls_t{"Connect", "StartLiveStream", "GetLiveData(100)", "GetLiveData(100)", "GetLiveData(50)"}),
              m_service.Take());
    EXPECT_EQ(100, *chain.ReadLive(0) - T0);
}
} // namespace
