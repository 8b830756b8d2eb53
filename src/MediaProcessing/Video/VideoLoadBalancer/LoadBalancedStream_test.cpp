/*
 * Checks when a stream asks its balancer, what it does with the answer, and how failures and
 * settings change both. The fixture joins a stream to a scripted balancer and three fake adapters,
 * whose decoder makers note every request and keep every decoder for inspection. A test first sets
 * the preference list and the makers, then feeds frames and compares the picture ids that come
 * out. Some tests build further streams of their own on the same balancer, so the recorded
 * questions, decoders and output lists are shared between them.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStream.h"

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderError.h"
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStreamTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using NmTestSupport::CmFakeVideoAdapter;
using NmTestSupport::CmScriptedVideoDecoder;
using NmTestSupport::CmVideoFrame;

namespace
{
using FakeAdapter = std::shared_ptr<CmFakeVideoAdapter>;

// What one GetDecoder call asked.
struct SmDecoderRequest
{
    std::string m_adapter;
    uint32_t m_codec = 0;
    bool m_favourRenderAdapter = false;
    std::shared_ptr<ImVideoAdapter> m_surfaceAdapter;
};

class LoadBalancedStream : public ::testing::Test
{
protected:
    // Every decoder the adapter makes outputs its pictures `delay` frames late and fails the
    // frame ids in m_failing.
    void GiveDecoders(const FakeAdapter& adapter, uint32_t delay = 1, bool canDecodeToImage = true)
    {
        // Only the name is captured. The adapter keeps the maker, so a maker holding the adapter's
        // shared_ptr would keep both alive for good.
        const std::string name = adapter->GetName();
        adapter->SetDecoderMaker(
            [this, name, delay, canDecodeToImage](uint32_t codec, bool favour, std::shared_ptr<ImVideoAdapter> surface)
            {
                auto decoder = std::make_shared<CmScriptedVideoDecoder>(delay, canDecodeToImage);
                // Copied when the decoder is made, so a later change to the fixture's set reaches
                // only decoders made after it.
                decoder->m_failing = m_failing;
                // The extra reference lets a test examine a decoder after the stream has released
                // it.
                m_decoders.push_back(decoder);
                m_requests.push_back({name, codec, favour, std::move(surface)});
                return decoder;
            });
    }

    bool Feed(uint32_t codec, uint32_t id, bool keyFrame)
    {
        CmVideoFrame frame(codec, m_bytes, sizeof m_bytes);
        return m_stream.Decode(frame.Access(), SmFrameInfo{id, NmTimeStamp::CmTimeStamp(), keyFrame}, m_surfaces,
                               m_results);
    }

    // The frame ids of the pictures output so far, and forgets them.
    std::vector<uint32_t> TakeOutput()
    {
        std::vector<uint32_t> ids;
        for (const auto& result : m_results)
            ids.push_back(result.m_frameId);
        // Every result needs its entry in the surface list, even though scripted surfaces are
        // empty.
        EXPECT_EQ(m_surfaces.size(), m_results.size());
        m_surfaces.clear();
        m_results.clear();
        return ids;
    }

    std::string AdapterName() const
    {
        // GetAdapterInfo leaves its arguments untouched without a decoder, so "none" comes back
        // for a stream that has none.
        std::string name = "none";
        std::string deviceId = "none";
        m_stream.GetAdapterInfo(name, deviceId);
        return name;
    }

    // Members are constructed in this order and destroyed in reverse, so clock, registry and
    // output capture are ready before the stream exists and outlast it.
    NmPlatform::CmSimulatedClock m_clock;
    NmTestSupport::CmDeveloperRegistry m_registry;
    NmPlatform::CmDebugOutputCapture m_output;
    const FakeAdapter m_software = CmFakeVideoAdapter::Software(1);
    const FakeAdapter m_nvidia = CmFakeVideoAdapter::Nvidia(2);
    const FakeAdapter m_intel = CmFakeVideoAdapter::Intel(3);
    const std::shared_ptr<NmTestSupport::CmScriptedLoadBalancer> m_balancer =
        std::make_shared<NmTestSupport::CmScriptedLoadBalancer>();
    // Initialized from m_balancer, which therefore has to be declared above it.
    CmLoadBalancedStream m_stream{m_balancer};
    std::set<uint32_t> m_failing;
    std::vector<std::shared_ptr<CmScriptedVideoDecoder>> m_decoders;
    std::vector<SmDecoderRequest> m_requests;
    CmLoadBalancedStream::Surfaces m_surfaces;
    CmLoadBalancedStream::Results m_results;
    // The scripted decoder looks only at whether the pointer is null, so the same four bytes serve
    // for every frame id.
    const uint8_t m_bytes[4] = {0, 0, 1, 0x65};
};

// Reduces the questions to true for an assignment and false for a reconsideration, so their order
// can be compared at once.
std::vector<bool> AssignFlags(const std::vector<NmTestSupport::CmScriptedLoadBalancer::SmQuestion>& questions)
{
    std::vector<bool> flags;
    for (const auto& question : questions)
        flags.push_back(question.m_assign);
    return flags;
}
} // namespace

TEST(LoadBalancedStreamErrors, AStreamNeedsABalancer)
{
    try
    {
        CmLoadBalancedStream stream(nullptr);
        // Reached only if the constructor accepts the null balancer.
        FAIL() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ("A valid LoadBalancer Interface must be received!", error.GetMessage());
        EXPECT_EQ(2, error.GetErrorCode());
        // A position of 0 means the location starts with this text. The line number behind it is
        // left open, so moving the constructor does not break the test.
        EXPECT_EQ(0u, error.GetLocation().find("NmMediaProcessing::CmLoadBalancedStream::CmLoadBalancedStream (line "));
    }
}

TEST_F(LoadBalancedStream, TheFirstFrameOfAStreamPlacesItAndFramesBeforeAKeyFrameAreDropped)
{
    m_balancer->m_preference = {m_nvidia};
    GiveDecoders(m_nvidia);
    EXPECT_FALSE(m_stream.HasDecoder());
    EXPECT_EQ("none", AdapterName());

    // The frame is enough to place the stream and make a decoder, but it is no key frame, so it is
    // dropped and the call still returns true.
    EXPECT_TRUE(Feed(10, 1, false));
    ASSERT_EQ(1u, m_decoders.size());
    EXPECT_TRUE(m_decoders[0]->m_decoded.empty());
    EXPECT_TRUE(TakeOutput().empty());
    EXPECT_EQ(10u, m_stream.GetCodec());
    EXPECT_EQ("NVIDIA 2", AdapterName());
    std::string name;
    std::string deviceId;
    m_stream.GetAdapterInfo(name, deviceId);
    EXPECT_EQ("2", deviceId);

    // H.264 is reconsidered at every key frame, and only there.
    EXPECT_TRUE(Feed(10, 2, true));
    EXPECT_TRUE(Feed(10, 3, false));
    EXPECT_TRUE(Feed(10, 4, false));
    EXPECT_TRUE(Feed(10, 5, true));
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 4, 5}), m_decoders[0]->m_decoded);
    // With a delay of 1 the picture of frame 5 is still held by the decoder.
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 4}), TakeOutput());
    // Frame 1 assigns an adapter, and key frames 2 and 5 reconsider it. Frames 3 and 4 ask
    // nothing.
    EXPECT_EQ((std::vector<bool>{true, false, false}), AssignFlags(m_balancer->m_questions));
    EXPECT_EQ(1u, m_decoders.size());
    EXPECT_EQ(7u, m_stream.GetDecoderImplementation());
}

TEST_F(LoadBalancedStream, ACodecWithoutInterFramesIsReconsideredOnlyWhenMoreThanASecondHasPassed)
{
    NmTestSupport::CmTempDirectory directory;
    // Real pictures are needed because the frame states no size beside its payload, and the
    // questions are expected to report 320x240.
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(directory / "frame%d.jpg", "320x240", 4, "-c:v mjpeg", "image2"));
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 1; i <= 4; ++i)
        pictures.push_back(NmTestSupport::ReadFileBytes(directory / ("frame" + std::to_string(i) + ".jpg")));
    m_balancer->m_preference = {m_software};
    GiveDecoders(m_software, 0);

    // Milliseconds to advance before each frame, and whether the balancer is asked.
    const std::vector<std::pair<int64_t, bool>> steps = {{0, true}, {1000, false}, {1, true}, {999, false}};
    for (uint32_t i = 0; i < steps.size(); ++i)
    {
        // Exactly 1000 ms after the first question is not enough. One more makes 1001 and the
        // balancer is asked, which restarts the interval, so the 999 ms that follow stay below it.
        m_clock.AdvanceMilliseconds(steps[i].first);
        const size_t asked = m_balancer->m_questions.size();
        CmVideoFrame frame(1, pictures[i].data(), pictures[i].size());
        // All four frames are marked as key frames, which shows that for this codec the mark alone
        // does not lead to a question.
        EXPECT_TRUE(m_stream.Decode(frame.Access(), SmFrameInfo{i, {}, true}, m_surfaces, m_results));
        EXPECT_EQ(steps[i].second, m_balancer->m_questions.size() > asked) << i;
    }
    ASSERT_EQ(2u, m_balancer->m_questions.size());
    for (const auto& question : m_balancer->m_questions)
    {
        EXPECT_EQ(1u, question.m_codec);
        EXPECT_EQ((SmResolution{320, 240}), question.m_resolution);
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3}), TakeOutput());
}

TEST_F(LoadBalancedStream, ARecordWithoutCodecFailsAfterDrainingAndKeepsTheStreamAsItWas)
{
    m_balancer->m_preference = {m_nvidia};
    GiveDecoders(m_nvidia, 2);
    EXPECT_TRUE(Feed(10, 1, true));
    EXPECT_TRUE(Feed(10, 2, false));
    EXPECT_TRUE(TakeOutput().empty());

    // Codec 0 makes the call fail, but the two pictures held by the decoder are handed out first.
    EXPECT_FALSE(Feed(0, 3, true));
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), TakeOutput());
    for (const auto& result : m_results)
        EXPECT_FALSE(result.m_callAgain);
    EXPECT_TRUE(m_stream.HasDecoder());
    EXPECT_EQ(10u, m_stream.GetCodec());
    EXPECT_EQ("NVIDIA 2", AdapterName());
    EXPECT_EQ(1u, m_decoders.size());

    // An ordinary frame is decoded straight away: the failed record neither replaced the decoder
    // nor made the stream wait for a key frame again.
    EXPECT_TRUE(Feed(10, 4, false));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4}), m_decoders[0]->m_decoded);
}

TEST_F(LoadBalancedStream, FourFailuresWithoutAPictureExcludeTheAdapterUntilNewSettings)
{
    m_balancer->m_preference = {m_nvidia, m_software};
    GiveDecoders(m_nvidia, 0);
    GiveDecoders(m_software, 0);
    // Frames 2 to 4 are three failures, which FailureLimit still allows. Frames 6 to 9 are four in
    // a row and exceed it.
    m_failing = {2, 3, 4, 6, 7, 8, 9};
    // Frame id and whether it is decoded; the picture of frame 5 forgives the three failures.
    struct SmStep
    {
        uint32_t m_id;
        bool m_decoded;
    };
    const std::vector<SmStep> steps = {{1, true},  {2, false}, {3, false}, {4, false}, {5, true}, {6, false},
                                       {7, false}, {8, false}, {9, false}, {10, true}, {11, true}};
    for (const SmStep& step : steps)
    {
        // Each frame is a key frame, so each one asks the balancer and can get a new decoder after
        // a failure.
        EXPECT_EQ(step.m_decoded, Feed(10, step.m_id, true)) << step.m_id;
        if (step.m_decoded)
            EXPECT_EQ(7u, m_stream.GetDecoderImplementation()) << step.m_id;
        else
        {
            // A failed frame costs the stream its decoder at once, and the reported implementation
            // falls back to 0.
            EXPECT_FALSE(m_stream.HasDecoder()) << step.m_id;
            EXPECT_EQ(0u, m_stream.GetDecoderImplementation()) << step.m_id;
        }
    }
    EXPECT_EQ("Software", AdapterName());
    // The question at frame 10 was the first to leave NVIDIA out; frames after a failure force.
    const auto& questions = m_balancer->m_questions;
    ASSERT_EQ(11u, questions.size());
    // Starts at 1 because the first question is an assignment, which takes no exclusion list.
    for (uint32_t i = 1; i < questions.size(); ++i)
    {
        // Question i belongs to frame i + 1, so index 9 is frame 10, the first after the fourth
        // failure.
        const bool excluded = i >= 9;
        ASSERT_EQ(excluded ? 1u : 0u, questions[i].m_excluded.size()) << i;
        if (excluded)
        {
            EXPECT_TRUE(LuidEquals(m_nvidia->GetLuid(), questions[i].m_excluded[0]));
        }
        // A question is forced when the frame before it failed. Index 5 (frame 6) follows the
        // decoded frame 5 and is not forced; index 6 follows the failed frame 6 and is.
        const bool afterFailure = !steps[i - 1].m_decoded;
        EXPECT_EQ(afterFailure, questions[i].m_force) << i;
    }

    SmVideoDecoderSettings settings = m_stream.GetSettings();
    // Any difference in the settings clears the failure history; the implementation need not
    // change.
    settings.m_threadCount = 2;
    m_stream.SetSettings(settings);
    // The next decoder copies the set when it is made, so it has to be emptied before the frame is
    // fed.
    m_failing.clear();
    EXPECT_TRUE(Feed(10, 12, true));
    EXPECT_TRUE(m_balancer->m_questions.back().m_excluded.empty());
    EXPECT_EQ("NVIDIA 2", AdapterName());
}

TEST_F(LoadBalancedStream, AMoveDrainsTheOldDecoderIntoTheSameCallAndSaysSoWhenAsked)
{
    for (const bool diagnostics : {false, true})
    {
        m_registry.Write({std::string("LoadBalancer-AllowOutputDebugString=dword:") + (diagnostics ? "1" : "0")});
        m_output.Clear();
        CmLoadBalancedStream stream(m_balancer);
        m_balancer->m_preference = {m_nvidia};
        GiveDecoders(m_nvidia, 2);
        GiveDecoders(m_intel, 2);
        // Drops the decoders of the previous round, so that index 1 below is the one made by this
        // round's move.
        m_decoders.clear();
        // With a delay of 2, four frames give pictures 1 and 2 and leave 3 and 4 in the decoder
        // for the move.
        for (uint32_t id = 1; id <= 4; ++id)
            EXPECT_TRUE(stream.Decode(CmVideoFrame(10, m_bytes, 4).Access(), SmFrameInfo{id, {}, id == 1}, m_surfaces,
                                      m_results));
        EXPECT_EQ((std::vector<uint32_t>{1, 2}), TakeOutput());

        m_balancer->m_preference = {m_intel};
        // The two results of this call are the drained pictures 3 and 4. Frame 5 goes to the new
        // decoder, which still holds its picture.
        EXPECT_TRUE(
            stream.Decode(CmVideoFrame(10, m_bytes, 4).Access(), SmFrameInfo{5, {}, true}, m_surfaces, m_results));
        ASSERT_EQ(2u, m_results.size());
        for (const auto& result : m_results)
        {
            // The scripted decoder sets this flag on each drained picture. The stream has to clear
            // it, since the old decoder is already empty and the caller has nothing more to fetch.
            EXPECT_FALSE(result.m_callAgain);
            EXPECT_TRUE(result.m_pictureProduced);
        }
        EXPECT_EQ((std::vector<uint32_t>{3, 4}), TakeOutput());
        ASSERT_EQ(2u, m_decoders.size());
        EXPECT_EQ((std::vector<uint32_t>{5}), m_decoders[1]->m_decoded);
        EXPECT_EQ(diagnostics ? "LB: Loadbalancing from NVIDIA 2 to Intel 3\n" : "", m_output.GetText());
    }
}

TEST_F(LoadBalancedStream, ADecoderThatCannotBeMadeExcludesAHardwareAdapterAtOnce)
{
    // m_nvidia is given no maker in this test, so the preferred adapter is the one that cannot
    // deliver a decoder.
    m_balancer->m_preference = {m_nvidia, m_intel, m_software};
    GiveDecoders(m_intel);
    EXPECT_TRUE(Feed(10, 1, true)); // NVIDIA makes no decoder
    EXPECT_EQ("Intel 3", AdapterName());
    // Both questions come from the same frame: the assignment picks m_nvidia, then a forced
    // reconsideration that excludes it finds m_intel. One such failure is enough here, without
    // counting up to the limit.
    ASSERT_EQ(2u, m_balancer->m_questions.size());
    EXPECT_TRUE(m_balancer->m_questions[0].m_assign);
    ASSERT_EQ(1u, m_balancer->m_questions[1].m_excluded.size());
    EXPECT_TRUE(LuidEquals(m_nvidia->GetLuid(), m_balancer->m_questions[1].m_excluded[0]));
    EXPECT_TRUE(m_balancer->m_questions[1].m_force);
    EXPECT_EQ(1u, m_nvidia->GetDecoderRequestCount());

    // On the software adapter the failure is final for the frame, and the next frame tries again.
    CmLoadBalancedStream stream(m_balancer);
    m_balancer->m_preference = {m_software};
    for (uint32_t id = 1; id <= 2; ++id)
    {
        EXPECT_FALSE(
            stream.Decode(CmVideoFrame(10, m_bytes, 4).Access(), SmFrameInfo{id, {}, true}, m_surfaces, m_results));
        EXPECT_FALSE(stream.HasDecoder());
        // The request count equals the frame id, so there is one attempt per frame and no retry
        // within it.
        EXPECT_EQ(id, m_software->GetDecoderRequestCount());
    }
    // With an empty preference list the balancer answers null, and a stream that cannot be placed
    // fails the frame.
    m_balancer->m_preference.clear();
    EXPECT_FALSE(stream.Decode(CmVideoFrame(10, m_bytes, 4).Access(), SmFrameInfo{3, {}, true}, m_surfaces, m_results));
}

TEST_F(LoadBalancedStream, DecodersFillSurfacesOfTheAdapterTheSettingsFavour)
{
    // A separate adapter for the main display makes it possible to tell its surfaces from those of
    // the decoding adapter.
    const FakeAdapter display = CmFakeVideoAdapter::Nvidia(9);
    m_balancer->m_mainDisplay = display;
    GiveDecoders(m_nvidia);
    GiveDecoders(m_software);
    struct SmCase
    {
        FakeAdapter m_adapter;
        bool m_gpuOutput;
        bool m_favour;
        FakeAdapter m_surfaceAdapter;
    };
    // The display adapter supplies surfaces only when a software adapter decodes for GPU output.
    // In the other three cases the decoding adapter supplies its own.
    const std::vector<SmCase> cases = {
        {m_nvidia, true, true, m_nvidia},
        {m_nvidia, false, false, m_nvidia},
        {m_software, true, true, display},
        {m_software, false, false, m_software},
    };
    for (const SmCase& testCase : cases)
    {
        m_requests.clear();
        // A new stream per case forces a new decoder request, which is what the case examines.
        CmLoadBalancedStream stream(m_balancer);
        SmVideoDecoderSettings settings;
        settings.m_gpuOutput = testCase.m_gpuOutput;
        stream.SetSettings(settings);
        m_balancer->m_preference = {testCase.m_adapter};
        EXPECT_TRUE(
            stream.Decode(CmVideoFrame(10, m_bytes, 4).Access(), SmFrameInfo{1, {}, true}, m_surfaces, m_results));
        ASSERT_EQ(1u, m_requests.size());
        EXPECT_EQ(testCase.m_adapter->GetName(), m_requests[0].m_adapter);
        EXPECT_EQ(10u, m_requests[0].m_codec);
        EXPECT_EQ(testCase.m_favour, m_requests[0].m_favourRenderAdapter);
        EXPECT_EQ(testCase.m_surfaceAdapter, m_requests[0].m_surfaceAdapter);
        EXPECT_EQ(testCase.m_gpuOutput, m_decoders.back()->m_settings.back().m_gpuOutput);
    }
}

TEST_F(LoadBalancedStream, SettingsGoToTheDecoderAndOnlyANewImplementationPlacesTheStreamAgain)
{
    m_balancer->m_preference = {m_nvidia};
    GiveDecoders(m_nvidia, 1);
    EXPECT_TRUE(Feed(10, 1, true));
    // The stream passes its settings on once when it makes the decoder, so the counts below start
    // from 1.
    ASSERT_EQ(1u, m_decoders[0]->m_settings.size());

    m_stream.SetSettings(m_stream.GetSettings());
    EXPECT_EQ(1u, m_decoders[0]->m_settings.size());

    SmVideoDecoderSettings settings = m_stream.GetSettings();
    // Decoding mode 2 switches on low latency. The stream derives this before forwarding, so the
    // decoder and GetSettings both show it.
    settings.m_decodingMode = 2;
    m_stream.SetSettings(settings);
    ASSERT_EQ(2u, m_decoders[0]->m_settings.size());
    EXPECT_TRUE(m_decoders[0]->m_settings.back().m_lowLatency);
    EXPECT_TRUE(m_stream.GetSettings().m_lowLatency);
    EXPECT_TRUE(Feed(10, 2, false));
    // The changed mode reached the existing decoder without a new question to the balancer.
    EXPECT_EQ(1u, m_balancer->m_questions.size());

    settings = m_stream.GetSettings();
    settings.m_decoderImplementation = 3;
    m_stream.SetSettings(settings);
    // The decoder receives the new implementation immediately, while the new placement waits for
    // the next Decode.
    EXPECT_EQ(3u, m_decoders[0]->m_settings.back().m_decoderImplementation);
    // The frame is not a key frame, so the question it causes comes from the changed
    // implementation alone.
    EXPECT_TRUE(Feed(10, 3, false));
    // The pending picture left first; the rotation kept the adapter, so the decoder stays.
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), TakeOutput());
    ASSERT_EQ(2u, m_balancer->m_questions.size());
    // The stream is assigned afresh, as at its start, rather than reconsidered.
    EXPECT_TRUE(m_balancer->m_questions[1].m_assign);
    EXPECT_EQ(3u, m_balancer->m_questions[1].m_implementation);
    EXPECT_EQ(1u, m_decoders.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), m_decoders[0]->m_decoded);
    // The change is used up by one placement: the next ordinary frame asks nothing.
    EXPECT_TRUE(Feed(10, 4, false));
    EXPECT_EQ(2u, m_balancer->m_questions.size());

    // The rest is forwarded as it is.
    m_stream.Reset();
    EXPECT_EQ(1u, m_decoders[0]->m_resets);
    m_stream.SetDecoderMinimumOutputTime(NmTimeStamp::CmTimeStamp(int64_t{5000}));
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(int64_t{5000}), m_decoders[0]->m_minimumOutputTime);
    EXPECT_FALSE(m_stream.DecoderQuery());
}

TEST_F(LoadBalancedStream, JpegDecodedInSoftwareAsksForTheProcessorWhateverTheImplementation)
{
    m_balancer->m_preference = {m_software};
    GiveDecoders(m_software, 0);
    SmVideoDecoderSettings settings;
    settings.m_flag3 = true;
    settings.m_decoderImplementation = 3;
    m_stream.SetSettings(settings);
    EXPECT_TRUE(Feed(1, 1, true));
    // The change of codec brings a second question, and that one carries the configured
    // implementation again.
    EXPECT_TRUE(Feed(10, 2, true));
    ASSERT_EQ(2u, m_balancer->m_questions.size());
    // With m_flag3 set, codec 1 on the software adapter asks for implementation 7 instead of the
    // configured 3. The substitution applies to that question only and leaves the stream's
    // settings as they were.
    EXPECT_EQ(7u, m_balancer->m_questions[0].m_implementation);
    EXPECT_EQ(3u, m_balancer->m_questions[1].m_implementation);
}
