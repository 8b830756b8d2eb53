/*
 * Runs the devectorizer and the source wrapper over probe toolkits, whose recordings and live data
 * are written as XML. The devectorizer tests compare begin times as offsets from T0, which keeps
 * the expected values short. Where a test needs to know what reached the source, it takes the
 * calls recorded by the probe service: once to discard those of the set-up, then again after the
 * step under test.
 */
#include "Toolkits/Audio/AudioDataDevectorizer.h"

#include "Toolkits/Audio/AudioPackageInfo.h"
#include "Toolkits/Audio/AudioTestSupport.h"
#include "Toolkits/Audio/SourceToolkitWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

namespace
{
using NmAudioTest::T0;
using NmChainTest::Probe;
using NmToolkit::CmAudioDataDevectorizer;
using NmToolkit::CmSourceToolkitWrapper;
using NmToolkit::ImPlaybackSourceToolkit;

// Connects before returning, so a test can move and read at once. The second argument is placed
// beside the recording element, not inside it.
std::shared_ptr<CmSourceToolkitWrapper> Wrapper(const std::string& recording, const std::string& more = "")
{
    auto wrapper = std::make_shared<CmSourceToolkitWrapper>(Probe("<recording>" + recording + "</recording>" + more));
    wrapper->Connect();
    return wrapper;
}

// The begin times of everything the devectorizer hands out from here on, as offsets from T0.
std::vector<int64_t> Drain(CmAudioDataDevectorizer& devectorizer)
{
    std::vector<int64_t> begins;
    while (const auto package = devectorizer.FetchDataAndMoveNext())
        begins.push_back(package->GetBeginTimeStamp() - T0);
    return begins;
}

// Offsets(200, 100, 18) gives 200, 300 and so on up to 1900.
std::vector<int64_t> Offsets(int64_t first, int64_t step, size_t count)
{
    std::vector<int64_t> offsets;
    for (size_t i = 0; i < count; ++i)
        offsets.push_back(first + static_cast<int64_t>(i) * step);
    return offsets;
}

TEST(AudioDataDevectorizer, HandsOutEveryPackageFromTheMovePositionToTheLastOfTheRecording)
{
    // Two vectors of ten 100 ms packages. The last package of the recording goes out too, and
    // the first take after a move finds its record without waiting for the prefetch.
    struct SmCase
    {
        const char* label;
        int64_t time;
        std::vector<int64_t> begins;
    };
    // Time 1420 lies between the begins 1400 and 1500, so hand-out starts at 1400 and leaves six
    // packages, 1400 to 1900.
    const SmCase cases[] = {
        {"from the start", T0, Offsets(0, 100, 20)},
        {"inside a package", T0 + 250, Offsets(200, 100, 18)},
        {"in the second vector", T0 + 1420, Offsets(1400, 100, 6)},
        {"after the recording: at its end, nothing to hand out", T0 + 5000, {}},
    };
    for (const SmCase& entry : cases)
    {
        // Each case gets its own devectorizer and source, so no position is carried over from the
        // case before.
        CmAudioDataDevectorizer devectorizer(Wrapper(NmAudioTest::Recording("pcm_100", 0, 2, T0, 100)));
        EXPECT_TRUE(devectorizer.MoveTo(entry.time)) << entry.label;
        EXPECT_EQ(Drain(devectorizer), entry.begins) << entry.label;
    }
}

TEST(AudioDataDevectorizer, MovesOnlyWhenThePositionIsNotInItsVectors)
{
    NmChainTest::CmProbeService service;
    CmAudioDataDevectorizer devectorizer(Wrapper(NmAudioTest::Recording("pcm_100", 0, 2, T0, 100)));
    // Discards the calls made during set-up, so that the first one seen below belongs to the move.
    service.Take();
    EXPECT_TRUE(devectorizer.MoveToIfNeeded(T0 + 300));
    EXPECT_EQ(service.Take().front(), "MoveTo(" + std::to_string(T0 + 300) + ",4)");
    ASSERT_NE(devectorizer.FetchDataAndMoveNext(), nullptr);
    // The current vector holds the begins 0 to 900. The first one later than 800 is 900, at index
    // 9, so index 8 is chosen without asking the source to move.
    EXPECT_TRUE(devectorizer.MoveToIfNeeded(T0 + 800));
    // Other calls may appear here, such as reads; only a second move would be wrong.
    for (const std::string& call : service.Take())
        EXPECT_EQ(call.find("MoveTo"), std::string::npos) << call;
    EXPECT_EQ(devectorizer.FetchDataAndMoveNext()->GetBeginTimeStamp(), T0 + 800);
}

TEST(AudioDataDevectorizer, PackagesOutliveTheVectorsThatHeldThem)
{
    // 2100 packages in vectors of ten: the first stays readable after 200 more vectors.
    std::string recording;
    for (size_t v = 0; v < 210; ++v)
    {
        std::string frames;
        std::string payloads;
        for (size_t i = 0; i < 10; ++i)
        {
            // Package i of vector v begins at (10v + i) * 20 ms: for v = 3 and i = 4 that is 680,
            // inside the vector's span of 600 to 800.
            frames += " " + std::to_string(T0 + static_cast<int64_t>(v * 10 + i) * 20);
            // The payload files repeat after 100 packages, so package 134 uses file 34 again.
            payloads += " " + NmAudioTest::PacketFile("g711_20", (v * 10 + i) % 100);
        }
        // Both lists were built with a leading space, which substr(1) removes.
        recording += "<item kind=\"audio\" begin=\"" + std::to_string(T0 + static_cast<int64_t>(v) * 200) +
                     "\" end=\"" + std::to_string(T0 + static_cast<int64_t>(v + 1) * 200) + "\" frames=\"" +
                     frames.substr(1) + "\" payload=\"" + payloads.substr(1) + "\"/>";
    }
    CmAudioDataDevectorizer devectorizer(Wrapper(recording));
    ASSERT_TRUE(devectorizer.MoveTo(T0));
    NmToolkit::CmAudioPackageInfo kept(devectorizer.FetchDataAndMoveNext());
    // One of the 2100 packages is already taken. Draining the rest passes 209 further vectors,
    // more than the 128 the devectorizer remembers, so by then the kept package alone holds its
    // vector.
    EXPECT_EQ(Drain(devectorizer).size(), 2099u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.GetData()), kept.GetDataSize()),
              NmAudioTest::Payload("g711_20", 0));
}

TEST(AudioDataDevectorizer, RefusesRecordsThatAreNoVectorsAndAnEmptyWrapper)
{
    CmAudioDataDevectorizer devectorizer(Wrapper("<item kind=\"audio\" begin=\"" + std::to_string(T0) + "\"/>"));
    // The move itself loads the first record, so the refusal comes before a package is asked for.
    EXPECT_THROW(devectorizer.MoveTo(T0), NmToolkit::ImNotSupportedError);
    EXPECT_THROW(CmAudioDataDevectorizer(nullptr), NmToolkit::ImInvalidArgumentError);
}

TEST(SourceToolkitWrapper, RefusesANestedToolkitThatIsNoSourceAndDeletesIt)
{
    NmChainTest::CmProbeService service;
    // Caught by hand rather than with EXPECT_THROW, because the message must name the
    // configuration path at fault.
    try
    {
        CmSourceToolkitWrapper wrapper(Probe("", "generic"));
        ADD_FAILURE() << "a service toolkit was taken for a source";
    }
    catch (const NmToolkit::ImInvalidArgumentError& error)
    {
        EXPECT_NE(std::string(error.what()).find("/toolkit/config/toolkit"), std::string::npos) << error.what();
    }
    // A constructor that throws gets no destructor call, so the nested toolkit has to be released
    // on the way out.
    EXPECT_EQ(service.LiveProbes(), 0);
}

TEST(SourceToolkitWrapper, LiveReadsTellNoDataApartAndAMoveStopsTheLiveStream)
{
    NmChainTest::CmProbeService service;
    CmSourceToolkitWrapper wrapper(
        Probe("<faces>live</faces><live>" + NmAudioTest::LiveItem("g711_100", 0, T0, T0 + 100, 0) + "<empty/></live>"));
    wrapper.Connect();
    service.Take();
    // Three outcomes are told apart: no data before the stream starts, then a record, then the
    // empty entry that follows it.
    EXPECT_EQ(wrapper.GetLiveData().result, CmSourceToolkitWrapper::EmLiveResult::NoData) << "before the stream";
    EXPECT_TRUE(service.Take().empty()) << "the source is not asked";
    wrapper.StartLiveStream();
    const CmSourceToolkitWrapper::SmLiveData live = wrapper.GetLiveData();
    EXPECT_EQ(live.result, CmSourceToolkitWrapper::EmLiveResult::Data);
    ASSERT_NE(live.data, nullptr);
    EXPECT_EQ(live.data->GetBeginTimeStamp(), T0);
    EXPECT_EQ(wrapper.GetLiveData().result, CmSourceToolkitWrapper::EmLiveResult::EmptyData);
    // The probe has only the live face, so the move finds nothing, yet it must still stop the
    // running stream.
    EXPECT_EQ(wrapper.MoveTo(T0, ImPlaybackSourceToolkit::search_at_or_after),
              ImPlaybackSourceToolkit::move_status_no_data)
        << "no playback face";
    const auto calls = service.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopLiveStream"), calls.end());
}
} // namespace
