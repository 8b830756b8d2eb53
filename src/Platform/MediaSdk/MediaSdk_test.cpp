/*
 * Checks the Media SDK call table in two groups. The first opens video sessions through the
 * default table and through an emulated one that lasts as long as its scope. The second drives the
 * software audio calls on a session opened for each test: reading ADTS headers, encoding 16-bit
 * samples and checking where the codec library's messages end up. Encoding follows a fixed order,
 * from the size query through init and frames to close, and the buffers are sized from the query's
 * answer.
 */
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/MediaSdk/EmulatedMediaSdkTestSupport.h"
#include "Platform/MediaSdk/MediaSdkSession.h"

#include <gtest/gtest.h>

#include <vector>

namespace NmPlatform
{
namespace
{
TEST(MediaSdk, TheDispatcherOpensNoSessionWithoutAnIntelGpuAndKnowsNoAdapters)
{
    // This machine has no Intel GPU: the dispatcher finds no implementation to open.
    for (const mfxIMPL implementation : {mfxIMPL{MFX_IMPL_SOFTWARE}, mfxIMPL{MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D11}})
    {
        MFXVideoSession session;
        mfxInitParam parameters{};
        parameters.Implementation = implementation;
        parameters.Version.Major = 1;
        EXPECT_EQ(MFX_ERR_UNSUPPORTED, session.InitEx(parameters)) << implementation;
    }
    // Starts away from zero, so the zero expected below shows that the call wrote its answer.
    mfxU32 count = 7;
    EXPECT_EQ(MFX_ERR_NONE, MediaSdkCalls().QueryAdaptersNumber(&count));
    EXPECT_EQ(0u, count);
}

TEST(MediaSdk, TheSeamReplacesTheTableUntilCleared)
{
    {
        NmMediaSdkTest::CmEmulatedMediaSdkScope emulation;
        NmMediaSdkTest::CmEmulatedMediaSdk::State().m_adapters = {NmMediaSdkTest::Adapter(0x3e92, 0)};
        mfxU32 count = 0;
        EXPECT_EQ(MFX_ERR_NONE, MediaSdkCalls().QueryAdaptersNumber(&count));
        EXPECT_EQ(1u, count);
        // Declared after the emulation and so destroyed before it: the session's Close still goes
        // to the emulated table that opened it.
        MFXVideoSession session;
        mfxInitParam parameters{};
        parameters.Implementation = MFX_IMPL_SOFTWARE;
        EXPECT_EQ(MFX_ERR_NONE, session.InitEx(parameters));
        EXPECT_EQ(1u, NmMediaSdkTest::CmEmulatedMediaSdk::State().m_openSessions);
    }
    // Comparing addresses shows that the default table itself is back, not merely one that behaves
    // alike.
    EXPECT_EQ(&DispatcherMediaSdkCalls(), &MediaSdkCalls());
}
} // namespace
} // namespace NmPlatform

namespace NmPlatform
{
namespace
{
class MediaSdkAudio : public testing::Test
{
protected:
    void SetUp() override
    {
        mfxVersion version{};
        version.Major = 1;
        // A fatal failure here makes the test framework skip the test's body, so the tests can
        // rely on an open session.
        ASSERT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioInit(MFX_IMPL_AUDIO | MFX_IMPL_SOFTWARE, &version, &m_session));
    }
    void TearDown() override { MediaSdkCalls().AudioClose(m_session); }

    mfxSession m_session = nullptr;
};

// An ADTS header of a frame of `length` bytes: object type `profile` + 1, 48 kHz, two channels.
std::vector<mfxU8> AdtsHeader(mfxU8 profile, uint32_t length)
{
    // The 13-bit length is spread over three bytes. For profile 1 and length 100, byte 2 is 0x4C,
    // byte 3 is 0x80 (channels only), byte 4 is 100 >> 3 = 0x0C and byte 5 is (4 << 5) | 0x1F =
    // 0x9F.
    return {0xFF,
            0xF1,
            static_cast<mfxU8>((profile << 6) | (3 << 2)),
            static_cast<mfxU8>((2 << 6) | ((length >> 11) & 3)),
            static_cast<mfxU8>((length >> 3) & 0xFF),
            static_cast<mfxU8>(((length & 7) << 5) | 0x1F),
            0xFC};
}

TEST_F(MediaSdkAudio, TheHeaderIsReadFromTheFirstAdtsFrameOfAacLcOnly)
{
    // The good case holds just the seven header bytes of a 100-byte frame, so a header is accepted
    // before its payload arrives. The three-byte case is the same header cut short. Bytes without
    // a sync word also ask for more data instead of failing.
    const struct
    {
        std::vector<mfxU8> bytes;
        mfxStatus expected;
    } cases[] = {
        {AdtsHeader(1, 100), MFX_ERR_NONE},        {AdtsHeader(0, 100), MFX_ERR_UNSUPPORTED}, // AAC Main
        {AdtsHeader(3, 100), MFX_ERR_UNSUPPORTED},                                            // AAC LTP
        {{0xFF, 0xF1, 0x4C}, MFX_ERR_MORE_DATA},   {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}, MFX_ERR_MORE_DATA},
    };
    // Taken by value because the table is const and the bitstream needs a pointer to writable
    // bytes.
    for (auto c : cases)
    {
        mfxBitstream bitstream{};
        bitstream.Data = c.bytes.data();
        bitstream.DataLength = bitstream.MaxLength = static_cast<mfxU32>(c.bytes.size());
        mfxAudioParam parameters{};
        parameters.mfx.CodecId = MFX_CODEC_AAC;
        EXPECT_EQ(c.expected, MediaSdkCalls().AudioDecodeHeader(m_session, &bitstream, &parameters));
        if (c.expected != MFX_ERR_NONE)
            continue;
        EXPECT_EQ(48000u, parameters.mfx.SampleFrequency);
        EXPECT_EQ(2, parameters.mfx.NumChannel);
        EXPECT_EQ(16, parameters.mfx.BitPerSample);
        EXPECT_EQ(MFX_PROFILE_AAC_LC, parameters.mfx.CodecProfile);
        mfxAudioAllocRequest sizes{};
        EXPECT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioDecodeQueryIOSize(m_session, &parameters, &sizes));
        // 8191 is the largest length that the 13-bit ADTS field can hold. The output is one AAC-LC
        // frame: 1024 samples x 2 channels x 2 bytes = 4096.
        EXPECT_EQ(8191u, sizes.SuggestedInputSize);
        EXPECT_EQ(4096u, sizes.SuggestedOutputSize);
    }
}

TEST_F(MediaSdkAudio, EncodingWaitsForTheDelayAndNeedsRoomForTheFrame)
{
    mfxAudioParam parameters{};
    parameters.mfx.CodecId = MFX_CODEC_AAC;
    parameters.mfx.SampleFrequency = 16000;
    parameters.mfx.NumChannel = 1;
    parameters.mfx.BitPerSample = 16;
    parameters.mfx.Bitrate = 64000;
    parameters.mfx.OutputFormat = MFX_AUDIO_AAC_ADTS;
    mfxAudioAllocRequest sizes{};
    ASSERT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioEncodeQueryIOSize(m_session, &parameters, &sizes));
    // One frame of mono input is 1024 samples x 2 bytes. The output bound of 775 is 768 bytes,
    // AAC's limit of 6144 bits for one channel, plus 7 for the ADTS header.
    EXPECT_EQ(2048u, sizes.SuggestedInputSize);
    EXPECT_EQ(775u, sizes.SuggestedOutputSize);
    ASSERT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioEncodeInit(m_session, &parameters));
    std::vector<mfxU8> samples(2048);
    // The byte pattern wraps at 256, so the encoder gets a signal and not silence.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<mfxU8>(i * 37);
    mfxAudioFrame frame{};
    frame.Data = samples.data();
    frame.DataLength = frame.MaxLength = 2048;
    std::vector<mfxU8> out(sizes.SuggestedOutputSize);
    mfxBitstream bitstream{};
    bitstream.Data = out.data();
    bitstream.MaxLength = 8; // no room for a frame
    mfxSyncPoint point = nullptr;
    // The first frame only fills the encoder's delay. This status comes before any question of
    // room, so the 8-byte limit shows up only at the second call.
    EXPECT_EQ(MFX_ERR_MORE_DATA, MediaSdkCalls().AudioEncodeFrameAsync(m_session, &frame, &bitstream, &point));
    EXPECT_EQ(MFX_ERR_NOT_ENOUGH_BUFFER, MediaSdkCalls().AudioEncodeFrameAsync(m_session, &frame, &bitstream, &point));
    // The frame waits for room.
    bitstream.MaxLength = sizes.SuggestedOutputSize;
    ASSERT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioEncodeFrameAsync(m_session, &frame, &bitstream, &point));
    ASSERT_NE(nullptr, point);
    EXPECT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioSyncOperation(m_session, point, MFX_INFINITE));
    // Guarantees the seven bytes copied next, and that a payload follows the header.
    ASSERT_GT(bitstream.DataLength, 7u);
    const std::vector<mfxU8> header(out.begin(), out.begin() + 7);
    // An ADTS header of AAC LC at 16 kHz, mono, of the frame's length.
    EXPECT_EQ(0xFF, header[0]);
    EXPECT_EQ(0xF1, header[1]);
    // Rate index 8 stands for 16 kHz, where AdtsHeader uses 3 for 48 kHz.
    EXPECT_EQ((1 << 6) | (8 << 2), header[2]);
    // Reverses the split made in AdtsHeader; the mask on byte 3 drops the channel bits that share
    // it.
    EXPECT_EQ(bitstream.DataLength, ((header[3] & 3u) << 11) | (header[4] << 3u) | (header[5] >> 5u));
    parameters.mfx.NumChannel = 0;
    EXPECT_EQ(MFX_ERR_INVALID_AUDIO_PARAM, MediaSdkCalls().AudioEncodeQueryIOSize(m_session, &parameters, &sizes));
}

// What the codec library says about an encoding (its average quantiser, the frames left in its
// queue when it closes) goes to the debugger output, never to the standard error stream.
TEST_F(MediaSdkAudio, TheEncodersWordsGoToTheDebuggerOutput)
{
    const CmDebugOutputCapture capture;
    mfxVersion version{};
    version.Major = 1;
    // A session of its own, not the fixture's, can be closed before the captured text is read.
    mfxSession session = nullptr;
    ASSERT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioInit(MFX_IMPL_AUDIO | MFX_IMPL_SOFTWARE, &version, &session));
    mfxAudioParam parameters{};
    parameters.mfx.CodecId = MFX_CODEC_AAC;
    parameters.mfx.SampleFrequency = 16000;
    parameters.mfx.NumChannel = 1;
    parameters.mfx.BitPerSample = 16;
    parameters.mfx.Bitrate = 64000;
    parameters.mfx.OutputFormat = MFX_AUDIO_AAC_ADTS;
    mfxAudioAllocRequest sizes{};
    ASSERT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioEncodeQueryIOSize(session, &parameters, &sizes));
    // Capturing starts before the encoder exists, so whatever it writes from init to close is
    // covered.
    testing::internal::CaptureStderr();
    ASSERT_EQ(MFX_ERR_NONE, MediaSdkCalls().AudioEncodeInit(session, &parameters));
    std::vector<mfxU8> samples(sizes.SuggestedInputSize);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<mfxU8>(i * 37);
    std::vector<mfxU8> out(sizes.SuggestedOutputSize);
    for (int round = 0; round < 4; ++round)
    {
        mfxAudioFrame frame{};
        frame.Data = samples.data();
        frame.DataLength = frame.MaxLength = static_cast<mfxU32>(samples.size());
        mfxBitstream bitstream{};
        bitstream.Data = out.data();
        bitstream.MaxLength = static_cast<mfxU32>(out.size());
        mfxSyncPoint point = nullptr;
        // The status is left unchecked, since the first round has no frame to give yet because of
        // the delay.
        MediaSdkCalls().AudioEncodeFrameAsync(session, &frame, &bitstream, &point);
    }
    // Closing has to come before both checks, because the library reports its average quantiser as
    // the encoder closes.
    MediaSdkCalls().AudioEncodeClose(session);
    MediaSdkCalls().AudioClose(session);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_NE(std::string::npos, capture.GetText().find("Qavg")) << capture.GetText();
}
} // namespace
} // namespace NmPlatform
