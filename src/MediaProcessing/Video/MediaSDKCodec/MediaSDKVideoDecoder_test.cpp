/*
 * Runs the decoder against an emulated Media SDK and compares its pictures with checksums that
 * ffmpeg gives for the same encoded stream. The first tests cover opening the session, plug-in
 * choice and whole streams, each setting up the emulation it needs; the fixture tests share one
 * emulation per test and script statuses, partial consumption or failing synchronisation into its
 * global state. Because that state is global, a script is set just before the call it is meant for
 * and must be used up or restored before the next case. Timing is checked on a simulated clock.
 */
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKCodecTestSupport.h"
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKDecoderSeam.h"
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKVideoDecoder.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/SystemError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmMediaSDKTest;

// The value is 2 + 768 = 770, the number the first test finds in the debug text.
constexpr mfxIMPL Hardware = MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D11;

SmVideoDecoderSettings SystemMemory()
{
    SmVideoDecoderSettings settings;
    settings.m_gpuOutput = false;
    return settings;
}

// Turns the thrown system error into its message for comparison. Another type of exception is not
// caught here and fails the test, and "no error" stands for an action that returned normally.
std::string SystemMessage(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const NmError::CmSystemError& e)
    {
        // The system error's own text follows the message.
        const std::string message = e.GetMessage();
        // Without a " : " find returns npos, and substr then keeps the whole message.
        return message.substr(0, message.find(" : "));
    }
    return "no error";
}

// No emulation scope is set up here, so the call reaches the real dispatcher and the test expects
// a machine on which it finds no implementation: status -3 is MFX_ERR_UNSUPPORTED.
TEST(MediaSDKVideoDecoder, TheDispatcherHereOpensNoSession)
{
    CmMediaSDKVideoDecoder decoder(SmVideoDecoderSettings(), Pool());
    NmPlatform::CmDebugOutputCapture capture;
    EXPECT_EQ("Error initializing MFX Video Session!",
              SystemMessage([&] { decoder.CreateMFXVideoDecoder(Hardware, 0); }));
    EXPECT_EQ("Failed MFX initialization. Status = -3, decoderType = 770\n", capture.GetText());
    EXPECT_THROW(CmMediaSDKVideoDecoder(SmVideoDecoderSettings(), nullptr), NmError::CmIntegrityError);
}

TEST(MediaSDKVideoDecoder, SessionFailuresAreToldAndThrown)
{
    // One failing step of the session opening per row. The last row differs from the others: a
    // failed implementation query is written to the debug output but does not throw.
    const struct
    {
        std::function<void(NmPlatform::NmMediaSdkTest::SmEmulatedMediaSdk&)> script;
        const char* message;
        const char* debug;
    } cases[] = {
        {[](auto& sdk) { sdk.m_initThrows = "no such device"; }, "Exception initializing MFX Video Session!",
         "Failed MFX initialization. Got invalid argument exception from InitEx. Message = no such device\n"},
        {[](auto& sdk) { sdk.m_queryVersionStatus = MFX_ERR_UNKNOWN; }, "Error querying version for MFX Video Session!",
         "Failed to query version of MFX. Status = -1\n"},
        {[](auto& sdk) { sdk.m_loadStatus = MFX_ERR_NOT_FOUND; },
         "CmMediaSDKVideoDecoder::CreateMFXVideoDecoder: FAILED to Load Plugin!!",
         "Failed to load MFX plugin. Status = -9\n"},
        {[](auto& sdk) { sdk.m_queryImplStatus = MFX_ERR_UNKNOWN; }, "no error",
         "Failed to query implementation of MFX. Status = -1\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        CmEmulatedMediaSdkScope emulation;
        // The fault has to be in place before CreateMFXVideoDecoder runs, as that call makes the
        // queries and loads the plug-in.
        c.script(CmEmulatedMediaSdk::State());
        CmMediaSDKVideoDecoder decoder(SmVideoDecoderSettings(), Pool());
        NmPlatform::CmDebugOutputCapture capture;
        // Kind 1, H.265, is needed for the plug-in row, since the other kinds load no plug-in.
        EXPECT_EQ(c.message, SystemMessage([&] { decoder.CreateMFXVideoDecoder(Hardware, 1); }));
        EXPECT_EQ(c.debug, capture.GetText());
    }
}

// Each row gives an implementation, kind and settings, then what the SDK must have been asked for.
// An implementation without an interface flag gets MFX_IMPL_VIA_D3D11 added, except software,
// which also turns GPU copy off and writes to system memory. MFX_IMPL_AUTO loads no HEVC plug-in
// even for H.265.
TEST(MediaSDKVideoDecoder, OpensTheSessionAndPlugInTheImplementationCallsFor)
{
    const auto hw = CmEmulatedMediaSdk::PluginId(MFX_PLUGINID_HEVCD_HW);
    const auto sw = CmEmulatedMediaSdk::PluginId(MFX_PLUGINID_HEVCD_SW);
    const struct
    {
        mfxIMPL implementation;
        uint8_t kind;
        SmVideoDecoderSettings settings;
        mfxU32 initImplementation;
        mfxU16 gpuCopy;
        std::vector<std::array<mfxU8, 16>> plugins;
        mfxU16 ioPattern;
        mfxU16 asyncDepth;
        mfxU32 codec;
    } cases[] = {
        {Hardware, 1, {}, Hardware, MFX_GPUCOPY_ON, {hw}, MFX_IOPATTERN_OUT_VIDEO_MEMORY, 4, MFX_CODEC_HEVC},
        {MFX_IMPL_HARDWARE2,
         1,
         {},
         MFX_IMPL_HARDWARE2 | MFX_IMPL_VIA_D3D11,
         MFX_GPUCOPY_ON,
         {hw},
         MFX_IOPATTERN_OUT_VIDEO_MEMORY,
         4,
         MFX_CODEC_HEVC},
        {MFX_IMPL_SOFTWARE,
         1,
         {},
         MFX_IMPL_SOFTWARE,
         MFX_GPUCOPY_OFF,
         {sw},
         MFX_IOPATTERN_OUT_SYSTEM_MEMORY,
         4,
         MFX_CODEC_HEVC},
        {MFX_IMPL_AUTO,
         1,
         {},
         MFX_IMPL_VIA_D3D11,
         MFX_GPUCOPY_ON,
         {},
         MFX_IOPATTERN_OUT_VIDEO_MEMORY,
         4,
         MFX_CODEC_HEVC},
        {Hardware, 0, SystemMemory(), Hardware, MFX_GPUCOPY_ON, {}, MFX_IOPATTERN_OUT_SYSTEM_MEMORY, 4, MFX_CODEC_AVC},
        {Hardware, 2, {}, Hardware, MFX_GPUCOPY_ON, {}, MFX_IOPATTERN_OUT_VIDEO_MEMORY, 1, MFX_CODEC_JPEG},
        {Hardware, 3, {}, Hardware, MFX_GPUCOPY_ON, {}, MFX_IOPATTERN_OUT_VIDEO_MEMORY, 4, MFX_CODEC_AV1},
        {Hardware,
         9,
         []
         {
             SmVideoDecoderSettings s;
             // Decoding mode 2 lowers the asynchronous depth from 4 to 1. The row's kind 9 is
             // unknown and falls back to H.264.
             s.m_decodingMode = 2;
             return s;
         }(),
         Hardware,
         MFX_GPUCOPY_ON,
         {},
         MFX_IOPATTERN_OUT_VIDEO_MEMORY,
         1,
         MFX_CODEC_AVC},
    };
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 1, "-c:v libx264", "h264");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.implementation) + " kind " + std::to_string(c.kind));
        CmEmulatedMediaSdkScope emulation;
        auto& sdk = CmEmulatedMediaSdk::State();
        {
            // The inner block destroys the decoder while the emulation still lives, so the
            // unloaded plug-ins and the closed session can be checked after it.
            CmMediaSDKVideoDecoder decoder(c.settings, Pool());
            decoder.CreateMFXVideoDecoder(c.implementation, c.kind);
            EXPECT_EQ(c.codec, decoder.Codec());
            ASSERT_EQ(1u, sdk.m_inits.size());
            EXPECT_EQ(c.initImplementation, sdk.m_inits[0].Implementation);
            EXPECT_EQ(c.gpuCopy, sdk.m_inits[0].GPUCopy);
            // The session asks for API version 1.0, whatever the codec.
            EXPECT_EQ(1, sdk.m_inits[0].Version.Major);
            EXPECT_EQ(0, sdk.m_inits[0].Version.Minor);
            EXPECT_EQ(c.plugins, sdk.m_loadedPlugins);
            // A second call keeps the session.
            decoder.CreateMFXVideoDecoder(c.implementation, c.kind);
            EXPECT_EQ(1u, sdk.m_inits.size());
            // The stream is H.264, so only the rows that end up with that codec, kinds 0 and 9,
            // can decode it. The decoder is initialised from the stream's header, so
            // m_decoderInits stays empty until this first Decode.
            if (c.codec == MFX_CODEC_AVC)
            {
                std::shared_ptr<CmDxSurface> surface;
                SmVideoDecodingResult result;
                EXPECT_TRUE(decoder.Decode(stream->Data(0), stream->Size(0), Frame(0, true), surface, result));
                ASSERT_EQ(1u, sdk.m_decoderInits.size());
                EXPECT_EQ(c.ioPattern, sdk.m_decoderInits[0].IOPattern);
                EXPECT_EQ(c.asyncDepth, sdk.m_decoderInits[0].AsyncDepth);
            }
        }
        // What was loaded must be unloaded, in the same order as the table lists it; rows without
        // a plug-in expect both lists empty.
        EXPECT_EQ(c.plugins, sdk.m_unloadedPlugins);
        EXPECT_EQ(0u, sdk.m_openSessions);
    }
}

// Decodes whole streams through both output paths and expects bit-exact pictures. Frame ids are
// packet numbers, so they count in decoding order while the outputs arrive in display order; a
// picture given the wrong frame information shows up as a wrong time stamp or key flag.
TEST(MediaSDKVideoDecoder, PicturesEqualFfmpegsAndCarryTheirOwnFrameInDisplayOrder)
{
    const struct
    {
        const char* encode;
        const char* format;
        uint8_t kind;
        mfxIMPL implementation;
        bool gpuOutput;
    } cases[] = {
        {X264, "h264", 0, Hardware, true},
        {X264, "h264", 0, Hardware, false},
        {X265, "hevc", 1, Hardware, true},
        {X265, "hevc", 1, MFX_IMPL_SOFTWARE, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.encode) + (c.gpuOutput ? " video memory" : " system memory") + " " +
                     std::to_string(c.implementation));
        const auto stream = NmTestSupport::EncodeTestStream("176x144", 20, c.encode, c.format);
        CmEmulatedMediaSdkScope emulation;
        CmMediaSDKDecoderSeamScope seam;
        std::vector<std::string> sums;
        // In the system-memory path the delivered surface is BGRA and can't be compared with
        // yuv420p sums, so the checksums are taken from the image the hook receives.
        CmMediaSDKDecoderSeam::InjectImageHook([&](const CmImage& image) { sums.push_back(PlanesMd5(image)); });
        SmVideoDecoderSettings settings;
        settings.m_gpuOutput = c.gpuOutput;
        CmMediaSDKVideoDecoder decoder(settings, Pool());
        decoder.CreateMFXVideoDecoder(c.implementation, c.kind);
        const std::vector<SmOutput> outputs = DecodeStream(decoder, *stream);
        // Software decoding writes to system memory even when GPU output is asked for, so the last
        // row expects a BGRA surface although gpuOutput is true.
        const bool video = c.gpuOutput && c.implementation != MFX_IMPL_SOFTWARE;
        for (const SmOutput& output : outputs)
        {
            const uint32_t id = output.m_result.m_frameId;
            EXPECT_EQ(Frame(*stream, id).m_timeStamp, output.m_surface->TimeStamp()) << id;
            EXPECT_EQ(Frame(*stream, id).m_timeStamp, output.m_surface->SecondaryTimeStamp()) << id;
            EXPECT_EQ(stream->m_packets[id].key, output.m_surface->IsKeyFrame()) << id;
            // The result reports 5 for the software implementation and 4 for hardware.
            EXPECT_EQ(c.implementation == MFX_IMPL_SOFTWARE ? 5u : 4u, output.m_result.m_decoderImplementation);
            EXPECT_EQ((SmDxSurfaceDisplaySize{176, 144}), output.m_surface->DisplaySize());
            EXPECT_EQ(video ? uint32_t{DXGI_FORMAT_NV12} : uint32_t{DXGI_FORMAT_B8G8R8A8_UNORM},
                      output.m_surface->DXGIFormat());
            // The hook fills sums in the other path. Exactly one source may add to it, or the list
            // would not match ffmpeg's in length.
            if (video)
                sums.push_back(Nv12SurfaceMd5(*output.m_surface));
        }
        EXPECT_EQ(stream->m_displayOrder, Ids(outputs));
        EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, "yuv420p"), sums);
        // Once the stream is drained each frame's information must have found its picture, so
        // nothing is left in either queue.
        EXPECT_EQ(0u, decoder.QueuedFrameCount());
        EXPECT_EQ(0u, decoder.QueuedOutputCount());
    }
}

// Gives each test a fresh emulation and an eight-picture H.264 stream. Decoders are local to the
// tests, so they are destroyed before the emulation they call into.
class MediaSDKVideoDecoderCalls : public testing::Test
{
protected:
    void SetUp() override { m_stream = NmTestSupport::EncodeTestStream("176x144", 8, X264, "h264"); }

    // Returns a decoder with its session open but not yet initialised, which happens with the
    // first key frame's data.
    std::unique_ptr<CmMediaSDKVideoDecoder> Decoder(const SmVideoDecoderSettings& settings = SmVideoDecoderSettings(),
                                                    uint8_t kind = 0)
    {
        auto decoder = std::make_unique<CmMediaSDKVideoDecoder>(settings, Pool());
        decoder->CreateMFXVideoDecoder(Hardware, kind);
        return decoder;
    }

    // Submits one packet with its number as the frame id and drops the surface; tests that look at
    // the picture call Decode themselves. The key flag comes from the caller, not from the stream.
    bool Call(CmMediaSDKVideoDecoder& decoder, uint32_t packet, bool key, SmVideoDecodingResult& result)
    {
        std::shared_ptr<CmDxSurface> surface;
        return decoder.Decode(m_stream->Data(packet), m_stream->Size(packet), Frame(packet, key), surface, result);
    }

    CmEmulatedMediaSdkScope m_emulation;
    std::unique_ptr<SmEncodedStream> m_stream;
};

TEST_F(MediaSDKVideoDecoderCalls, NothingIsSubmittedBeforeTheFirstKeyFrame)
{
    auto decoder = Decoder();
    for (const uint32_t packet : {1u, 2u})
    {
        SmVideoDecodingResult result;
        // Preset to a value other than the expected one, to show that Decode itself writes
        // 0xFFFFFFFF when it has no picture.
        result.m_frameId = 77;
        EXPECT_TRUE(Call(*decoder, packet, false, result));
        EXPECT_EQ(0xFFFFFFFFu, result.m_frameId);
        EXPECT_FALSE(result.m_pictureProduced);
    }
    // Skipped packets neither reach the SDK nor leave frame information behind, which would
    // otherwise wait for pictures that never come.
    EXPECT_EQ(0u, CmEmulatedMediaSdk::State().m_decodeCalls);
    EXPECT_EQ(0u, decoder->QueuedFrameCount());
    SmVideoDecodingResult result;
    EXPECT_TRUE(Call(*decoder, 0, true, result));
    // The key frame initialises the decoder exactly once, even after skipped packets.
    EXPECT_EQ(1u, CmEmulatedMediaSdk::State().m_decoderInits.size());
}

TEST_F(MediaSDKVideoDecoderCalls, AKeyFrameOfAnotherSizeStopsTheDecoderBeforeSubmission)
{
    auto decoder = Decoder();
    SmVideoDecodingResult result;
    ASSERT_TRUE(Call(*decoder, 0, true, result));
    // Taken after the first key frame, so an unchanged count shows that the larger one was turned
    // away before the SDK saw it.
    const uint32_t calls = CmEmulatedMediaSdk::State().m_decodeCalls;
    const auto larger = NmTestSupport::EncodeTestStream("320x240", 1, X264, "h264");
    std::shared_ptr<CmDxSurface> surface;
    EXPECT_FALSE(decoder->Decode(larger->Data(0), larger->Size(0), Frame(1, true), surface, result));
    EXPECT_EQ(calls, CmEmulatedMediaSdk::State().m_decodeCalls);
    // The one entry belongs to the first key frame, whose picture is still held back; the refused
    // frame was not queued.
    EXPECT_EQ(1u, decoder->QueuedFrameCount());
}

TEST_F(MediaSDKVideoDecoderCalls, JpegWithOutputOffDecodesNothing)
{
    SmVideoDecoderSettings settings;
    settings.m_outputEnabled = false;
    auto decoder = Decoder(settings, 2);
    const uint8_t data[] = {0xFF, 0xD8, 0xFF, 0xD9};
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    EXPECT_TRUE(decoder->Decode(data, sizeof data, Frame(5, true), surface, result));
    // The call succeeds and passes the frame id on, but no implementation is reported, as the SDK
    // was never initialised or called.
    EXPECT_EQ(5u, result.m_frameId);
    EXPECT_EQ(0u, result.m_decoderImplementation);
    EXPECT_FALSE(result.m_pictureProduced);
    EXPECT_EQ(0u, CmEmulatedMediaSdk::State().m_decodeCalls);
    EXPECT_EQ(0u, CmEmulatedMediaSdk::State().m_decoderInits.size());
}

TEST_F(MediaSDKVideoDecoderCalls, APartlyConsumedBufferIsAskedForAgainAndOtherDataIgnored)
{
    // Without B-frames and with zero latency each access unit gives its picture at once, so a
    // missing picture can only come from the data left over.
    const auto intra = NmTestSupport::EncodeTestStream("176x144", 2, "-c:v libx264 -bf 0 -tune zerolatency", "h264");
    auto decoder = Decoder();
    // The emulated SDK stops after 100 bytes, which leaves the rest of the first packet in the
    // decoder's bitstream.
    CmEmulatedMediaSdk::State().m_consumeAtMost = 100;
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    ASSERT_TRUE(decoder->Decode(intra->Data(0), intra->Size(0), Frame(0, true), surface, result));
    EXPECT_TRUE(result.m_callAgain);
    EXPECT_FALSE(result.m_inputNotConsumed);
    EXPECT_FALSE(result.m_pictureProduced);
    // The rest of the first buffer is decoded, whatever this call brings.
    ASSERT_TRUE(decoder->Decode(intra->Data(1), intra->Size(1), Frame(0, true), surface, result));
    EXPECT_FALSE(result.m_callAgain);
    ASSERT_TRUE(result.m_pictureProduced);
    EXPECT_EQ(0u, result.m_frameId);
    // The checksum is that of picture 0, which shows that the second packet passed to this call
    // was not decoded in its place.
    EXPECT_EQ(NmTestSupport::FrameMd5s(intra->m_path, "yuv420p")[0], Nv12SurfaceMd5(*surface));
    EXPECT_EQ(0u, decoder->QueuedFrameCount());
}

TEST_F(MediaSDKVideoDecoderCalls, PicturesBeforeTheMinimumTimeAreDroppedInTheSameCall)
{
    auto decoder = Decoder();
    // The limit is inclusive: frames 0 to 2 are dropped and frame 3 itself is delivered.
    decoder->SetMinimumOutputTime(Frame(3, false).m_timeStamp);
    const std::vector<SmOutput> outputs = DecodeStream(*decoder, *m_stream);
    std::vector<uint32_t> expected;
    for (const uint32_t id : m_stream->m_displayOrder)
        if (id >= 3)
            expected.push_back(id);
    EXPECT_EQ(expected, Ids(outputs));
    // Dropped pictures must still take their frame information and output entry off the queues.
    EXPECT_EQ(0u, decoder->QueuedFrameCount());
    EXPECT_EQ(0u, decoder->QueuedOutputCount());
}

// Each row scripts the statuses the SDK returns for the second packet. Warnings and requests for
// another surface are retried within the same Decode call, while the two errors make it return
// false.
TEST_F(MediaSDKVideoDecoderCalls, ScriptedStatusesAreRetriedOrFail)
{
    const struct
    {
        std::vector<mfxStatus> script;
        bool decodes;
    } cases[] = {
        {{MFX_WRN_DEVICE_BUSY, MFX_WRN_DEVICE_BUSY}, true},
        {{MFX_WRN_VIDEO_PARAM_CHANGED}, true},
        {{MFX_ERR_MORE_SURFACE, MFX_ERR_MORE_SURFACE}, true},
        {{MFX_ERR_INCOMPATIBLE_VIDEO_PARAM}, false},
        {{MFX_ERR_DEVICE_FAILED}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script.front());
        // Sleeps advance this clock instead of waiting. It is declared before the decoder so that
        // it outlives it, since destroying a decoder can wait as well.
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        auto decoder = Decoder();
        SmVideoDecodingResult result;
        ASSERT_TRUE(Call(*decoder, 0, true, result));
        auto& sdk = CmEmulatedMediaSdk::State();
        // Set after the key frame has gone through, so the statuses hit the second packet and not
        // the initialisation.
        sdk.m_decodeScript.assign(c.script.begin(), c.script.end());
        const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
        EXPECT_EQ(c.decodes, Call(*decoder, 1, false, result));
        // An empty script shows that each scripted status was really returned, so a retry took
        // place for every busy answer.
        EXPECT_TRUE(sdk.m_decodeScript.empty());
        // Each busy answer costs a sleep of one millisecond: two of them make 2,000,000 ns, and
        // the other rows must not sleep at all.
        const int64_t busy = c.script.front() == MFX_WRN_DEVICE_BUSY ? 2 : 0;
        EXPECT_EQ(busy * 1'000'000, NmPlatform::CmClock::MonotonicNanoseconds() - start);
        // An incompatible parameter forgets the frame just queued.
        EXPECT_EQ(c.script.front() == MFX_ERR_INCOMPATIBLE_VIDEO_PARAM ? 1u : 2u, decoder->QueuedFrameCount());
    }
}

TEST_F(MediaSDKVideoDecoderCalls, AFailedInitialisationIsTriedAgainWithTheNextData)
{
    // Three steps of the initialisation that can fail: the parameter query, the handle setting and
    // the decoder's own initialisation.
    const std::function<void(NmPlatform::NmMediaSdkTest::SmEmulatedMediaSdk&, mfxStatus)> scripts[] = {
        [](auto& sdk, mfxStatus status) { sdk.m_queryStatus = status; },
        [](auto& sdk, mfxStatus status) { sdk.m_setHandleStatus = status; },
        [](auto& sdk, mfxStatus status) { sdk.m_decoderInitStatus = status; },
    };
    for (const auto& script : scripts)
    {
        auto decoder = Decoder();
        auto& sdk = CmEmulatedMediaSdk::State();
        script(sdk, MFX_ERR_UNSUPPORTED);
        SmVideoDecodingResult result;
        EXPECT_FALSE(Call(*decoder, 0, true, result));
        // The failed call must not leave its frame behind, or the retry would queue frame 0 twice.
        EXPECT_EQ(0u, decoder->QueuedFrameCount());
        // Restores the shared emulation state, both for the retry with the same decoder and for
        // the next script.
        script(sdk, MFX_ERR_NONE);
        const std::vector<SmOutput> outputs = DecodeStream(*decoder, *m_stream);
        EXPECT_EQ(m_stream->m_displayOrder, Ids(outputs));
    }
}

TEST_F(MediaSDKVideoDecoderCalls, DrainingEndsWhenTheSdkHasNoMorePictures)
{
    auto decoder = Decoder();
    SmVideoDecodingResult result;
    ASSERT_TRUE(Call(*decoder, 0, true, result));
    // An access unit the SDK makes no picture of: its frame information waits for one never to come.
    CmEmulatedMediaSdk::State().m_discardNext = true;
    ASSERT_TRUE(Call(*decoder, 1, false, result));
    std::shared_ptr<CmDxSurface> surface;
    std::vector<uint32_t> ids;
    // The bound keeps a drain that never ends from hanging the test; the check of m_callAgain
    // after the loop then fails instead.
    for (int calls = 0; calls < 10; ++calls)
    {
        // Null data with size 0 asks for the pictures still held back. Frame 1 is still queued
        // here but has no picture, so an empty frame queue can't be the condition for stopping.
        ASSERT_TRUE(decoder->Decode(nullptr, 0, SmFrameInfo(), surface, result));
        if (result.m_pictureProduced)
            ids.push_back(result.m_frameId);
        if (!result.m_callAgain)
            break;
    }
    EXPECT_FALSE(result.m_callAgain);
    EXPECT_EQ(std::vector<uint32_t>{0}, ids);
}

TEST_F(MediaSDKVideoDecoderCalls, DivisorTwoHalvesSystemAndVideoMemoryPictures)
{
    const auto stream = NmTestSupport::EncodeTestStream("1920x1080", 1, "-c:v libx264", "h264");
    for (const bool gpuOutput : {true, false})
    {
        SCOPED_TRACE(gpuOutput);
        SmVideoDecoderSettings settings;
        settings.m_gpuOutput = gpuOutput;
        settings.m_scaleDivisor = 2;
        CmMediaSDKDecoderSeamScope seam;
        std::vector<std::pair<uint64_t, uint64_t>> images;
        CmMediaSDKDecoderSeam::InjectImageHook([&](const CmImage& image)
                                               { images.emplace_back(image.GetWidth(), image.GetHeight()); });
        auto decoder = Decoder(settings);
        const std::vector<SmOutput> outputs = DecodeStream(*decoder, *stream);
        ASSERT_EQ(1u, outputs.size());
        EXPECT_EQ((SmDxSurfaceSize{960, 540}), outputs[0].m_surface->Size());
        // Video-memory pictures go from texture to texture and never become an image, so the hook
        // must stay silent for them.
        EXPECT_EQ(gpuOutput ? 0u : 1u, images.size());
        if (!gpuOutput)
        {
            // The image is already 960 x 540 when the hook sees it, so the halving of 1920 x 1080
            // comes before that point.
            EXPECT_EQ((std::pair<uint64_t, uint64_t>{960, 540}), images[0]);
        }
    }
}

TEST_F(MediaSDKVideoDecoderCalls, DestructionWaitsThreeSyncAttemptsPerQueuedPicture)
{
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const auto intra = NmTestSupport::EncodeTestStream("176x144", 3, "-c:v libx264 -bf 0 -tune zerolatency", "h264");
    auto decoder = Decoder();
    auto& sdk = CmEmulatedMediaSdk::State();
    // Each picture's synchronisation fails: it stays queued.
    for (uint32_t i = 0; i < 3; ++i)
    {
        // One aborted synchronisation per call: Decode returns false, but the picture's entry
        // stays in the output queue and the decoder accepts the next packet.
        sdk.m_syncScript = {MFX_ERR_ABORTED};
        std::shared_ptr<CmDxSurface> surface;
        SmVideoDecodingResult result;
        EXPECT_FALSE(decoder->Decode(intra->Data(i), intra->Size(i), Frame(i, i == 0), surface, result));
    }
    ASSERT_EQ(3u, decoder->QueuedOutputCount());
    sdk.m_syncNeverCompletes = true;
    const uint32_t syncs = sdk.m_syncCalls;
    const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
    // This resets the unique_ptr and so destroys the decoder; it is not a call of the decoder's
    // Reset.
    decoder.reset();
    // Three queued pictures with three attempts each make 9 synchronisations. At 16 ms an attempt
    // the wait is bounded at 144 ms, even if the SDK never completes.
    EXPECT_EQ(9u, sdk.m_syncCalls - syncs);
    EXPECT_EQ(9 * 16 * 1'000'000, NmPlatform::CmClock::MonotonicNanoseconds() - start);
    EXPECT_EQ(0u, sdk.m_openSessions);
}

TEST_F(MediaSDKVideoDecoderCalls, ResetForgetsQueuedFramesAndKeepsTheSession)
{
    auto decoder = Decoder();
    SmVideoDecodingResult result;
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(Call(*decoder, i, i == 0, result));
    // Makes sure there is something to forget, as the checks after Reset would otherwise pass
    // without it.
    EXPECT_NE(0u, decoder->QueuedFrameCount());
    decoder->Reset();
    EXPECT_EQ(0u, decoder->QueuedFrameCount());
    EXPECT_EQ(0u, decoder->QueuedOutputCount());
    EXPECT_EQ(1u, CmEmulatedMediaSdk::State().m_resets);
    // Decoding starts again at the next key frame without a new session.
    const std::vector<SmOutput> outputs = DecodeStream(*decoder, *m_stream);
    EXPECT_EQ(m_stream->m_displayOrder, Ids(outputs));
    // The count is still 1 after the second run, so Reset kept the session and restarted only the
    // decoding.
    EXPECT_EQ(1u, CmEmulatedMediaSdk::State().m_inits.size());
}
} // namespace
} // namespace NmMediaProcessing
