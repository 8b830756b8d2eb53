/*
 * Runs the AAC encoder on generated sines and checks its framing, its payloads and its recovery
 * from failures. A counting wrapper passes each call on to the real one, so tests can tell how
 * many sessions were opened and how many frames were submitted. Payloads are written to a file and
 * judged by ffprobe and ffmpeg, while failures are scripted through the SDK seam. The last test
 * works on the bitstream pool alone, without a session.
 */
#include "MediaProcessing/Audio/AudioCodecAAC/AACTestSupport.h"
#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAACEncoder.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Platform/MediaSdk/MediaSdkAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

namespace NmMediaProcessing
{
namespace
{
using namespace NmAACTest;
using NmPlatform::CmMediaSdkAudioSeam;
using NmPlatform::EmMediaSdkAudioCall;

// Encode parameters of AAC at 64 kbit/s a channel.
class CmAacParameters : public CmGenericAudioEncodeParameters
{
public:
    // The bit rate grows with the channels: two give 128000. The bit depth can be set to 0 to
    // reach the check for a missing sample size.
    CmAacParameters(uint32_t channels, uint32_t rate, uint32_t bits = 16)
        : CmGenericAudioEncodeParameters(channels, rate, bits, 64000 * channels, 0, NmTimeStamp::CmTimeSpan())
    {
    }
    uint32_t GetEncoding() const override { return 18; }
    uint32_t GetEncodingSubtype() const override { return 0; }
    std::unique_ptr<CmGenericAudioEncodeParameters> Clone() const override
    {
        return std::make_unique<CmAacParameters>(*this);
    }
};

// Counts the sessions opened and the frames submitted.
class CmCountingWrapper : public CmMediaSDKAudioEncoderWrapper
{
public:
    mfxStatus MFXInit(mfxIMPL implementation, mfxVersion* version, mfxSession* session) override
    {
        // Counted before the call is passed on, so a refused attempt counts as well. An encoder
        // set up once stands at 1, and at 2 after it was set up anew.
        ++m_sessions;
        return CmMediaSDKAudioEncoderWrapper::MFXInit(implementation, version, session);
    }
    mfxStatus MFXAudioENCODE_EncodeFrameAsync(mfxSession session, mfxAudioFrame* frame, mfxBitstream* bitstream,
                                              mfxSyncPoint* point) override
    {
        ++m_frames;
        return CmMediaSDKAudioEncoderWrapper::MFXAudioENCODE_EncodeFrameAsync(session, frame, bitstream, point);
    }

    uint32_t m_sessions = 0;
    uint32_t m_frames = 0;
};

// `samples` samples a channel of a 1000 Hz sine at `rate`, the same in every channel.
CmRawAudioData Sine(uint32_t channels, uint32_t rate, uint64_t samples, uint64_t start = 0)
{
    CmRawAudioData audio(channels, rate, 16);
    std::vector<int16_t> data;
    // Counting from start continues the phase of an earlier piece: a call with start 2560 carries
    // on where 2560 samples ended. The peak of 10000 stays well inside 16 bits.
    for (uint64_t i = start; i < start + samples; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            data.push_back(static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * 1000.0 * i / rate))));
    // Append takes bytes, two for each 16-bit sample.
    audio.Append(data.data(), data.size() * 2);
    return audio;
}

struct SmEncoder
{
    SmEncoder(uint32_t channels, uint32_t rate)
        : m_parameters(channels, rate)
        , m_wrapper(std::make_shared<CmCountingWrapper>())
        , m_encoder(m_wrapper, CmMediaSDKAACEncoder::EncoderParameters(m_parameters))
    {
    }

    // Members are initialised in the order of declaration, so the parameters and the wrapper must
    // stand before the encoder, whose initialiser uses both.
    CmAacParameters m_parameters;
    std::shared_ptr<CmCountingWrapper> m_wrapper;
    CmMediaSDKAACEncoder m_encoder;
};

int64_t EncoderCode(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CmAudioEncoderError& e)
    {
        // Real codes are positive, so -1 is free to mean that nothing was thrown. Other exception
        // types pass through and fail the test.
        return e.GetErrorCode();
    }
    return -1;
}

TEST(MediaSDKAACEncoder, PartsOfFramesWaitForTheNextInput)
{
    SmEncoder e(1, 16000);
    const uint64_t frame = e.m_encoder.FrameSize();
    // 1024 mono samples of 2 bytes; the counts below rest on this size.
    ASSERT_EQ(2048u, frame);
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    // Two and a half frames: two go to the encoder, half waits.
    CmRawAudioData input = Sine(1, 16000, 2560);
    EXPECT_EQ(0u, e.m_encoder.GetFrame(input, packet, e.m_parameters));
    // The input is emptied although half a frame was not encoded: the remainder has moved into the
    // pool's partial frame.
    EXPECT_EQ(0u, input.GetSize());
    EXPECT_EQ(2u, e.m_wrapper->m_frames);
    ASSERT_TRUE(e.m_encoder.FramePool()->PartialFrame());
    // 2560 samples less two frames of 1024 leave 512, which are 1024 bytes.
    EXPECT_EQ(frame / 2, e.m_encoder.FramePool()->PartialFrame()->m_frame.DataLength);
    // The frames the SDK gave back are used again.
    EXPECT_EQ(1u, e.m_encoder.FramePool()->Frames().size());
    // Half a frame more completes the waiting one, and nothing waits after it.
    CmRawAudioData half = Sine(1, 16000, 512, 2560);
    // The 512 samples join the 512 that wait, which makes exactly one frame and brings the
    // submissions from two to three.
    EXPECT_EQ(0u, e.m_encoder.GetFrame(half, packet, e.m_parameters));
    EXPECT_EQ(3u, e.m_wrapper->m_frames);
    EXPECT_FALSE(e.m_encoder.FramePool()->PartialFrame());
    // Less than a frame into a fresh encoder gives nothing yet.
    SmEncoder fresh(1, 16000);
    NmGenericByteData::CmGenericAudioStreamDataPacket none(true);
    CmRawAudioData small = Sine(1, 16000, 512);
    EXPECT_EQ(0u, fresh.m_encoder.GetFrame(small, none, fresh.m_parameters));
    // Nothing was submitted, so the payload is empty because no frame was full, not because the
    // SDK held its output back.
    EXPECT_EQ(0u, fresh.m_wrapper->m_frames);
    EXPECT_EQ(0u, none.GetPayloadSize());
}

TEST(MediaSDKAACEncoder, PayloadsAreAdtsThatFfmpegDecodesToTheSine)
{
    const struct
    {
        uint32_t channels;
        uint32_t rate;
    } cases[] = {{1, 16000}, {2, 48000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        SmEncoder e(c.channels, c.rate);
        NmTestSupport::CmTempDirectory directory;
        const std::string path = directory / "out.aac";
        std::ofstream file(path, std::ios::binary);
        uint64_t counted = 0;
        uint64_t packets = 0;
        // Uneven pieces: some calls complete several frames, some none.
        const uint64_t total = c.rate;
        // The step adds the current piece before switching its size. 700 samples complete no
        // frame; 3100 more make 3800, which is three frames with 728 left; the next 700 make 1428,
        // one frame with 404 left. The last piece is cut to end at the total.
        for (uint64_t at = 0, piece = 700; at < total; at += piece, piece = piece == 700 ? 3100 : 700)
        {
            CmRawAudioData input = Sine(c.channels, c.rate, std::min(piece, total - at), at);
            NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
            e.m_encoder.GetFrame(input, packet, e.m_parameters);
            // An empty packet carries no sample count, so it is left out of both sums.
            if (packet.GetPayloadSize() == 0)
                continue;
            ++packets;
            counted += packet.GetNumberOfSamples();
            file.write(reinterpret_cast<const char*>(packet.GetPayload()),
                       static_cast<std::streamsize>(packet.GetPayloadSize()));
        }
        // Closing flushes the stream, so that the programs started below read the whole file.
        file.close();
        EXPECT_GT(packets, 0u);
        EXPECT_EQ(NmAACTest::Run("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels -of "
                                 "default=nw=1 " +
                                     NmTestSupport::ShellQuoted(path),
                                 {{path}, {}}),
                  "codec_name=aac\nprofile=LC\nsample_rate=" + std::to_string(c.rate) +
                      "\nchannels=" + std::to_string(c.channels) + "\n");
        // Every frame's samples are counted, also when one packet holds several frames.
        EXPECT_EQ(1024 * ProbeFrames(path).size(), counted);
        // One channel is enough, since Sine writes the same samples to every channel.
        const std::vector<int16_t> decoded = DecodeWithFfmpeg(path, 1);
        ASSERT_EQ(counted, decoded.size());
        // The encoder's delay: the sine comes out 1024 samples late.
        const CmRawAudioData reference = Sine(1, c.rate, decoded.size());
        const std::vector<int16_t> expected = Samples(reference);
        double signal = 0;
        double noise = 0;
        // Starting at 1024 skips the encoder's lead-in and keeps i - 1024 from wrapping below
        // zero.
        for (size_t i = 1024; i < decoded.size(); ++i)
        {
            signal += std::pow(expected[i - 1024], 2);
            noise += std::pow(decoded[i] - expected[i - 1024], 2);
        }
        // More than 20 dB means that the error has less than a hundredth of the sine's power. The
        // coding is lossy, so samples are not compared one by one.
        EXPECT_GT(10 * std::log10(signal / noise), 20.0);
    }
}

TEST(MediaSDKAACEncoder, TheParameterRecordAsksForAdtsAndTheStereoModeOfTheChannels)
{
    // The modes are given as plain numbers: 0 for mono and 3 for joint stereo. Six channels show
    // that joint stereo is the choice for everything but one.
    for (const auto& [channels, mode] : {std::pair<uint32_t, mfxU16>{1, 0}, {2, 3}, {6, 3}})
    {
        const mfxAudioParam record = CmMediaSDKAACEncoder::EncoderParameters(CmAacParameters(channels, 48000));
        EXPECT_EQ(mode, record.mfx.StereoMode);
        EXPECT_EQ(MFX_CODEC_AAC, record.mfx.CodecId);
        EXPECT_EQ(MFX_PROFILE_AAC_LC, record.mfx.CodecProfile);
        EXPECT_EQ(1, record.mfx.OutputFormat);
        // The rate is the total over the channels, so six channels ask for 384000.
        EXPECT_EQ(64000 * channels, record.mfx.Bitrate);
        EXPECT_EQ(channels, record.mfx.NumChannel);
        EXPECT_EQ(16, record.mfx.BitPerSample);
    }
}

TEST(MediaSDKAACEncoder, FailedSetUpsAreToldAndEncodeFailuresSetUpAnew)
{
    // The set-up of the constructor.
    const struct
    {
        EmMediaSdkAudioCall call;
        uint32_t channels;
    } refused[] = {
        {EmMediaSdkAudioCall::Init, 1},
        {EmMediaSdkAudioCall::EncodeQueryIOSize, 1},
        {EmMediaSdkAudioCall::EncodeInit, 1},
        {EmMediaSdkAudioCall::Init, 0},
    };
    for (const auto& c : refused)
    {
        NmPlatform::CmMediaSdkAudioSeamScope seam;
        // The row with 0 channels injects nothing: its record asks for no channels and a bit rate
        // of 0, and the set-up has to fail on that alone.
        if (c.channels != 0)
            CmMediaSdkAudioSeam::Inject(c.call, MFX_ERR_UNSUPPORTED, 1);
        EXPECT_EQ(1, EncoderCode([&] { SmEncoder e(c.channels, 16000); }));
    }
    // Statuses of encoding and synchronisation.
    const struct
    {
        EmMediaSdkAudioCall call;
        mfxStatus status;
        // Sessions opened by the end: 1 where the status only means that output is not ready, 2
        // where the encoder was closed and set up anew.
        uint32_t sessions;
    } statuses[] = {
        {EmMediaSdkAudioCall::EncodeFrameAsync, MFX_ERR_MORE_DATA, 1},
        {EmMediaSdkAudioCall::EncodeFrameAsync, MFX_ERR_MORE_BITSTREAM, 1},
        {EmMediaSdkAudioCall::EncodeFrameAsync, MFX_ERR_NOT_ENOUGH_BUFFER, 2},
        {EmMediaSdkAudioCall::EncodeFrameAsync, MFX_ERR_UNKNOWN, 2},
        {EmMediaSdkAudioCall::SyncOperation, MFX_ERR_ABORTED, 2},
    };
    for (const auto& s : statuses)
    {
        SCOPED_TRACE(s.status);
        NmPlatform::CmMediaSdkAudioSeamScope seam;
        SmEncoder e(1, 16000);
        NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
        // Past the encoder's delay, so that the next frame gives bytes.
        CmRawAudioData first = Sine(1, 16000, 2048);
        // Two whole frames go through before the status is injected, so it strikes the third and
        // not the set-up or the delay.
        e.m_encoder.GetFrame(first, packet, e.m_parameters);
        CmMediaSdkAudioSeam::Inject(s.call, s.status, 1);
        CmRawAudioData next = Sine(1, 16000, 1024, 2048);
        NmGenericByteData::CmGenericAudioStreamDataPacket none(true);
        e.m_encoder.GetFrame(next, none, e.m_parameters);
        // Empty in every row: either the output was not ready, or the new set-up dropped what was
        // gathered. GetFrame does not throw as long as that set-up succeeds.
        EXPECT_EQ(0u, none.GetPayloadSize());
        EXPECT_EQ(s.sessions, e.m_wrapper->m_sessions);
    }
    // A set-up anew that fails leaves nothing to encode with.
    NmPlatform::CmMediaSdkAudioSeamScope seam;
    SmEncoder e(1, 16000);
    CmMediaSdkAudioSeam::Inject(EmMediaSdkAudioCall::EncodeFrameAsync, MFX_ERR_NOT_ENOUGH_BUFFER, 1);
    // Injected after the constructor has opened its session, so it meets the second Init, the one
    // made by Reinitialize.
    CmMediaSdkAudioSeam::Inject(EmMediaSdkAudioCall::Init, MFX_ERR_UNSUPPORTED, 1);
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    CmRawAudioData input = Sine(1, 16000, 1024);
    // The frame fails, the new set-up is refused, and the check inside the loop finds the pools
    // gone.
    EXPECT_EQ(3, EncoderCode([&] { e.m_encoder.GetFrame(input, packet, e.m_parameters); }));
    CmRawAudioData more = Sine(1, 16000, 1024);
    // The pools stay gone, so the check at the top of GetFrame throws before the input is touched;
    // no further set-up is tried.
    EXPECT_EQ(3, EncoderCode([&] { e.m_encoder.GetFrame(more, packet, e.m_parameters); }));
    // Parameters without a sample size cannot count samples.
    SmEncoder counted(1, 16000);
    // Three frames carry the encoder past its delay, so output is ready and GetFrame reaches the
    // check of the sample size. The encoder itself was set up with 16 bits; only the parameters of
    // this call have 0.
    CmRawAudioData three = Sine(1, 16000, 3072);
    EXPECT_EQ(3, EncoderCode([&] { counted.m_encoder.GetFrame(three, packet, CmAacParameters(1, 16000, 0)); }));
}

TEST(MediaSDKAACEncoder, AFlushHandsOutTheGatheredBitstreamsAndKeepsOneForReuse)
{
    CmMfxBitStreamPool pool(64);
    // Three requests in a row add three bitstreams to the pool. The middle one stays empty to show
    // that it adds nothing between its neighbours.
    const auto first = pool.GetBitStream();
    const auto empty = pool.GetBitStream();
    const auto third = pool.GetBitStream();
    std::memcpy(first->m_bitstream.Data, "abc", 3);
    first->m_bitstream.DataLength = 3;
    std::memcpy(third->m_bitstream.Data, "defg", 4);
    third->m_bitstream.DataLength = 4;
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    pool.FlushInto(&packet);
    // The bytes are joined in the order in which the bitstreams were requested.
    EXPECT_EQ("abcdefg", std::string(reinterpret_cast<const char*>(packet.GetPayload()), packet.GetPayloadSize()));
    EXPECT_EQ(1u, pool.Count());
    // The bitstream kept is the first one, with its length back at 0 so that old bytes are not
    // sent twice. It is handed out once; the next request gives another.
    EXPECT_EQ(first, pool.GetBitStream());
    EXPECT_EQ(0u, first->m_bitstream.DataLength);
    EXPECT_NE(first, pool.GetBitStream());
    // A single empty bitstream leaves the packet alone.
    CmMfxBitStreamPool unused(64);
    unused.GetBitStream();
    NmGenericByteData::CmGenericAudioStreamDataPacket untouched(true);
    unused.FlushInto(&untouched);
    EXPECT_EQ(0u, untouched.GetPayloadSize());
}
} // namespace
} // namespace NmMediaProcessing
