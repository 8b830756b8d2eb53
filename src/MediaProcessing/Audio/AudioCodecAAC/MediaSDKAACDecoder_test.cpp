/*
 * Checks the decoder against ffmpeg's output and against scripted SDK statuses. Streams are
 * encoded by the support code, cut into packets of one or several frames and passed to GetFrame;
 * the samples or the thrown code and message are then compared. The scripted tests open a seam
 * scope and inject a status for one SDK call, then send another packet to show that the decoder
 * still works after the failure.
 */
#include "MediaProcessing/Audio/AudioCodecAAC/AACTestSupport.h"
#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAACDecoder.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Platform/MediaSdk/MediaSdkAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace NmMediaProcessing
{
namespace
{
using namespace NmAACTest;
using NmPlatform::CmMediaSdkAudioSeam;
using NmPlatform::EmMediaSdkAudioCall;

// The error's code and message, or -1 when nothing was thrown.
std::pair<int64_t, std::string> Failure(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CmAudioDecoderError& e)
    {
        // Only the decoder's own error type is caught; another exception escapes and fails the
        // test.
        return {e.GetErrorCode(), e.GetMessage()};
    }
    return {-1, ""};
}

void ExpectWithinOne(const std::vector<int16_t>& expected, const std::vector<int16_t>& actual)
{
    // The sizes must match before the loop indexes both vectors. ASSERT leaves only this helper,
    // not the test that called it.
    ASSERT_EQ(expected.size(), actual.size());
    size_t off = 0;
    // The subtraction is done in int, so even 32767 against -32768 gives 65535 without overflow.
    // Differences are counted and reported once instead of flooding the log sample by sample.
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::abs(expected[i] - actual[i]) > 1)
            ++off;
    EXPECT_EQ(0u, off) << "samples differing by more than 1";
}

TEST(MediaSDKAACDecoder, DecodesEveryFrameOfPacketsOfOneAndOfThreeFramesAsFfmpegDoes)
{
    const struct
    {
        uint32_t rate;
        uint32_t channels;
    } streams[] = {{8000, 1}, {16000, 2}, {48000, 2}, {48000, 1}};
    for (const auto& c : streams)
    {
        const auto stream = Encode(c.rate, c.channels, 1.0);
        // More than six frames give at least three packets when three frames go into each: seven
        // frames are packed as 3, 3 and 1.
        ASSERT_GT(stream->m_frames.size(), 6u);
        const std::vector<int16_t> expected = DecodeWithFfmpeg(stream->m_path, c.channels);
        for (const size_t perPacket : {size_t{1}, size_t{3}})
        {
            SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                         std::to_string(perPacket) + " frames a packet");
            // Each way of packing starts with a fresh decoder, so the same expected samples apply
            // to both.
            CmMediaSDKAACDecoder decoder;
            CmRawAudioData output(c.channels, c.rate, 16);
            for (size_t first = 0; first < stream->m_frames.size(); first += perPacket)
            {
                NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
                // The last packet takes what is left: with 10 frames and 3 a packet, the packet
                // starting at 9 holds one.
                Fill(packet, *stream, first, std::min(perPacket, stream->m_frames.size() - first));
                EXPECT_EQ(0u, decoder.GetFrame(packet, output));
            }
            ExpectWithinOne(expected, Samples(output));
        }
    }
}

TEST(MediaSDKAACDecoder, HalfAFrameResetsTheDecoderWithoutOutput)
{
    const auto stream = Encode(16000, 1, 0.5);
    CmMediaSDKAACDecoder decoder;
    CmRawAudioData output(1, 16000, 16);
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    Fill(packet, *stream, 0, 1);
    decoder.GetFrame(packet, output);
    const uint64_t decoded = output.GetSize();
    // One frame is 1024 samples of one channel at 2 bytes each.
    EXPECT_EQ(2048u, decoded);
    // Half of the second frame has a header but too little data, which leads GetFrame to its
    // MFX_ERR_MORE_DATA branch.
    const auto [position, size] = stream->m_frames[1];
    Fill(packet, stream->m_bytes.data() + position, size / 2);
    // The reset is seen by the failure scripted for it.
    NmPlatform::CmMediaSdkAudioSeamScope seam;
    CmMediaSdkAudioSeam::Inject(EmMediaSdkAudioCall::DecodeReset, MFX_ERR_UNKNOWN, 1);
    // Code 2 with this message can only come from ResetDecoder, which proves that the half frame
    // led there.
    EXPECT_EQ((std::pair<int64_t, std::string>{2, "Intel Media SDK failed to reset decoder."}),
              Failure([&] { decoder.GetFrame(packet, output); }));
    // The injected failure is used up, so the same half frame now resets quietly and adds no
    // bytes.
    EXPECT_EQ(0u, decoder.GetFrame(packet, output));
    EXPECT_EQ(decoded, output.GetSize());
    // Whole frames decode again after it.
    Fill(packet, *stream, 2, 1);
    decoder.GetFrame(packet, output);
    EXPECT_EQ(2 * decoded, output.GetSize());
}

TEST(MediaSDKAACDecoder, ScriptedStatusesReachTheirFailures)
{
    const struct
    {
        EmMediaSdkAudioCall call;
        mfxStatus status;
        int64_t code;
        const char* message;
        // False where the status stops Initialize before its last line, true where it strikes in
        // the decode loop.
        bool initialised;
        // Bytes the first packet yields in spite of the status. Only the query warning lets a
        // frame through, because Passes accepts it; the other rows keep the default 0.
        uint64_t firstOutput = 0;
    } cases[] = {
        {EmMediaSdkAudioCall::DecodeHeader, MFX_ERR_UNSUPPORTED, 2, "Intel Media SDK failed to decode header.", false},
        {EmMediaSdkAudioCall::DecodeQuery, MFX_ERR_INVALID_AUDIO_PARAM, 2,
         "Intel Media SDK got incomplete or invalid audio decoder parameters.", false},
        {EmMediaSdkAudioCall::DecodeQuery, MFX_WRN_INCOMPATIBLE_AUDIO_PARAM, -1, "", true, 2048},
        {EmMediaSdkAudioCall::DecodeQueryIOSize, MFX_ERR_UNKNOWN, 2,
         "Intel Media SDK failed to calculate IO buffer sizes.", false},
        {EmMediaSdkAudioCall::DecodeInit, MFX_ERR_UNSUPPORTED, 2, "Intel Media SDK failed to Initialize audio decoder.",
         false},
        {EmMediaSdkAudioCall::DecodeFrameAsync, MFX_ERR_UNKNOWN, 4, "Intel Media SDK failed to decode a frame.", true},
        {EmMediaSdkAudioCall::DecodeFrameAsync, MFX_WRN_IN_EXECUTION, 4, "Intel Media SDK failed to decode a frame.",
         true},
        {EmMediaSdkAudioCall::DecodeFrameAsync, MFX_ERR_MORE_DATA, -1, "", true},
        {EmMediaSdkAudioCall::SyncOperation, MFX_ERR_ABORTED, 4,
         "Intel Media SDK failed to synchronize after frame was decoded.", true},
        {EmMediaSdkAudioCall::SyncOperation, MFX_ERR_MORE_DATA, -1, "", true},
    };
    const auto stream = Encode(16000, 1, 0.3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.call)) + " " + std::to_string(c.status));
        NmPlatform::CmMediaSdkAudioSeamScope seam;
        CmMediaSDKAACDecoder decoder;
        // Injected after the decoder is constructed, so the status meets the calls made by
        // GetFrame.
        CmMediaSdkAudioSeam::Inject(c.call, c.status, 1);
        CmRawAudioData output(1, 16000, 16);
        NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
        Fill(packet, *stream, 0, 1);
        EXPECT_EQ((std::pair<int64_t, std::string>{c.code, c.message}),
                  Failure([&] { decoder.GetFrame(packet, output); }));
        EXPECT_EQ(c.initialised, decoder.IsInitialised());
        EXPECT_EQ(c.firstOutput, output.GetSize());
        // The next packet sets up again where the set-up failed, and decodes.
        Fill(packet, *stream, 1, 1);
        EXPECT_EQ(0u, decoder.GetFrame(packet, output));
        // One more frame of 1024 mono samples: the total is 2048 bytes, or 4096 after the query
        // warning.
        EXPECT_EQ(c.firstOutput + 2048, output.GetSize());
    }
    NmPlatform::CmMediaSdkAudioSeamScope seam;
    // Init is called by the constructor, so this failure needs a case without a decoder to
    // question afterwards.
    CmMediaSdkAudioSeam::Inject(EmMediaSdkAudioCall::Init, MFX_ERR_UNSUPPORTED, 1);
    EXPECT_EQ((std::pair<int64_t, std::string>{2, "Intel Media SDK failed to initialize."}),
              Failure([] { CmMediaSDKAACDecoder decoder; }));
}
} // namespace
} // namespace NmMediaProcessing
