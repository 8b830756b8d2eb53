/*
 * Pins down the values that the audio classes share: codec numbers and names, encode and decode
 * parameters, and error codes. Expected values are mostly written as plain numbers, so renumbering
 * an enum fails here even if the code still compiles. Parameters and errors are also cloned
 * through their base class, to show that the copy keeps its concrete class and its values.
 */
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioDecodeParameters.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include <gtest/gtest.h>

#include <string>

using namespace NmMediaProcessing;

// The local table has one entry more than the library's, so the loop also asks for 21, the first
// number past the end.
TEST(AudioCodec, NamesEveryNumberAsThePacketsCarryIt)
{
    const char* const names[] = {"Unknown",    "PCM",        "PCM law", "G.711",   "G.721",  "G.722",
                                 "G.722.1",    "G.723",      "G.723.1", "G.726",   "G.727",  "G.728",
                                 "G.729",      "Invalid",    "Invalid", "Invalid", "MPEG-1", "MPEG-2 AAC",
                                 "MPEG-4 AAC", "Dolby AC-3", "DTS",     "Invalid"};
    for (uint32_t codec = 0; codec < std::size(names); ++codec)
    {
        EXPECT_STREQ(names[codec], GetAudioCodecName(codec)) << codec;
        // The numbers with a name are the ones an audio stream packet accepts.
        EXPECT_EQ(std::string(names[codec]) != "Invalid" && codec != 0,
                  NmGenericByteData::CmGenericAudioStreamDataPacket::IsValidCodec(codec))
            << codec;
    }
    // The largest 32-bit number shows that the range check holds far beyond the table too.
    EXPECT_STREQ("Invalid", GetAudioCodecName(0xffffffffu));
    EXPECT_TRUE(SmAudioStreamFormat().IsNone());
    EXPECT_FALSE((SmAudioStreamFormat{AudioCodecG711, AudioSubFormatALaw, 1, 8000, 8}).IsNone());
}

TEST(AudioCodec, EncodeParametersReportTheirCodecAndCloneToTheirOwnClass)
{
    // At 64000 bytes per second 640 bytes last 10 ms, not the 20 ms given as duration. Both values
    // are kept as passed, and neither is derived from the other.
    const CmPCMEncoderParameters pcm(2, 16000, 16, 640, NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 20));
    // 2 channels * 16000 Hz * 16 bits.
    EXPECT_EQ(512000u, pcm.GetBitRate());
    EXPECT_EQ(1u, pcm.GetEncoding());
    EXPECT_EQ(0u, pcm.GetEncodingSubtype());
    const std::unique_ptr<CmGenericAudioEncodeParameters> copy = pcm.Clone();
    // Clone returns a base pointer, so only the cast shows that the copy was not cut down to the
    // base class.
    ASSERT_NE(nullptr, dynamic_cast<CmPCMEncoderParameters*>(copy.get()));
    EXPECT_EQ(2u, copy->GetNumberOfChannels());
    EXPECT_EQ(16000u, copy->GetSamplingRate());
    EXPECT_EQ(16u, copy->GetBitsPerSample());
    EXPECT_EQ(640u, copy->GetFrameSize());
    EXPECT_EQ(20, copy->GetFrameDuration().GetMilliseconds());
    // Computed anew, the bit rate of the changed copy would be 8000 * 1 * 8 = 64000, which the
    // check on it below tells apart from the original 512000.
    copy->SetSamplingRate(8000);
    copy->SetNumberOfChannels(1);
    copy->SetBitsPerSample(8);
    EXPECT_EQ(8000u, copy->GetSamplingRate());
    EXPECT_EQ(1u, copy->GetNumberOfChannels());
    EXPECT_EQ(8u, copy->GetBitsPerSample());
    EXPECT_EQ(512000u, copy->GetBitRate()); // fixed at construction
    // The original keeps its rate, so the clone shares no state with it.
    EXPECT_EQ(16000u, pcm.GetSamplingRate());

    // Here the bit rate is an argument: 64000, where the raw audio would take 32000 * 16 = 512000.
    // The last argument is the layer, which comes back as the encoding subtype as well.
    const CmMPEG1AudioEncoderParameters mpeg(1, 32000, 16, 64000, 0, NmTimeStamp::CmTimeSpan(), 2);
    const std::unique_ptr<CmGenericAudioEncodeParameters> mpegCopy = mpeg.Clone();
    const auto* layer = dynamic_cast<const CmMPEG1AudioEncoderParameters*>(mpegCopy.get());
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(2u, layer->GetLayer());
    EXPECT_EQ(16u, mpegCopy->GetEncoding());
    EXPECT_EQ(2u, mpegCopy->GetEncodingSubtype());
    EXPECT_EQ(64000u, mpegCopy->GetBitRate());

    // Default decode parameters have zero for both limits, the same values the transcoder passes
    // to its decoder.
    const CmGenericAudioDecodeParameters unlimited;
    EXPECT_EQ(0u, unlimited.GetMaximumSize());
    EXPECT_TRUE(unlimited.GetMaximumDuration().IsZero());
}

// Each error class numbers its codes by itself: DecodingFailed is 0 for the transcoder but 4 for
// the decoder. A code therefore means something only together with its class, which is why clones
// must keep both.
TEST(AudioCodec, ErrorsOfEachClassKeepTheirCodeThroughClones)
{
    const CmAudioResamplerError resampler("where", "what", ErrorCode(EmAudioResamplerErrorCode::SetupFailed));
    const std::unique_ptr<NmError::CmError> clone = resampler.Clone();
    const auto* typed = dynamic_cast<const CmAudioResamplerError*>(clone.get());
    ASSERT_NE(nullptr, typed);
    EXPECT_EQ(3u, typed->GetErrorCode());
    EXPECT_NE(nullptr, dynamic_cast<const CmAudioProcessingError*>(clone.get()));

    const CmAudioDecoderError inner("decoder", "bad frame", ErrorCode(EmAudioDecoderErrorCode::DecodingFailed));
    const CmAudioTranscoderError transcoder("transcoder", "decoding failed",
                                            ErrorCode(EmAudioTranscoderErrorCode::DecodingFailed), inner);
    const std::unique_ptr<NmError::CmError> transcoderClone = transcoder.Clone();
    const auto* typedTranscoder = dynamic_cast<const CmAudioTranscoderError*>(transcoderClone.get());
    ASSERT_NE(nullptr, typedTranscoder);
    EXPECT_EQ(0u, typedTranscoder->GetErrorCode());
    // The outer description includes the text of the inner error, so the cause is still readable
    // after cloning.
    EXPECT_NE(std::string::npos, typedTranscoder->GetDescription().find("bad frame"));
    EXPECT_EQ(4u, ErrorCode(EmAudioDecoderErrorCode::DecodingFailed));
    // This is the code the transcoder looks for to tell a shortage of audio from a real encoding
    // failure.
    EXPECT_EQ(2u, ErrorCode(EmAudioEncoderErrorCode::NotEnoughData));
}
