/*
 * Checks the two audio decoder elements on recordings and live feeds written as XML text, with
 * ffmpeg's own decoding as the yardstick. The helpers turn fixture packets into item elements,
 * nest those in a probe source under the element being tested, and flatten what comes out into
 * 16-bit samples. Playback tests read and move step by step, because how an item was reached
 * decides whether the decoder keeps its state; live tests pull from a started chain. The fixture
 * files are made once per process and shared, while each case builds its own element.
 */
#include "Toolkits/ProcessingChain/AudioDecoder.h"
#include "Toolkits/ProcessingChain/ConditionalAudioDecoder.h"

#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/FixtureScript.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;
using NmGenericByteData::CmGenericAudioStreamDataPacket;

// Packets of ffmpeg-made audio and ffmpeg's decoding of them (testdata/Audio/make_decoder_packets.py).
const NmTestSupport::CmTempDirectory& PacketFolder()
{
    static const NmTestSupport::CmTempDirectory folder;
    // The bool exists so that a static initialiser makes the call: both statics are set up once
    // per process, in this order, so the folder exists before it is filled and later calls just
    // return it.
    static const bool made = NmTestSupport::FillFromFixtureScript(folder, "testdata/Audio/make_decoder_packets.py",
                                                                  {"testdata/GenericByteData/make_packets.py"});
    (void)made;
    return folder;
}

// The index is padded to three digits, so packet 7 of "mulaw" is "mulaw_007.bin". The pattern has
// to match the names the fixture script gives its files.
std::string PacketFile(const std::string& kind, size_t index)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%03zu.bin", kind.c_str(), index);
    return PacketFolder() / name;
}

std::vector<int16_t> Samples(const uint8_t* bytes, size_t size)
{
    // Bytes come low first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives 65535, which the cast
    // turns into -1. Halving the size drops an odd last byte, so the loop stays inside the buffer.
    std::vector<int16_t> samples(size / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// ffmpeg's decoding: "<kind>" at the stream's rate, "<kind>_16k" at 16 kHz mono.
std::vector<int16_t> Reference(const std::string& name)
{
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(PacketFolder() / (name + ".s16"));
    return Samples(bytes.data(), bytes.size());
}

// The name is the prefix of the packet files. The milliseconds space the time stamps, so they must
// equal the length of audio in one packet, or neighbouring items would overlap or leave gaps.
struct SmKind
{
    const char* name;
    int64_t milliseconds; // per packet
    size_t packets;
};
// Packets times milliseconds comes to about one second for each kind: 50 x 20 and 1000 x 1 give
// 1000 ms, 42 x 24 gives 1008 and 17 x 64 gives 1088.
constexpr SmKind Mulaw{"mulaw", 20, 50};
constexpr SmKind Alaw{"alaw", 20, 50};
constexpr SmKind G726{"g726", 20, 50};
constexpr SmKind Pcm{"pcm", 20, 50};
constexpr SmKind PcmStereo{"pcm_stereo", 20, 50};
constexpr SmKind Pcm48k{"pcm_48k", 1, 1000};
constexpr SmKind Mp2{"mp2", 24, 42};
constexpr SmKind Aac{"aac", 64, 17};

// With index equal to a packet count this is also the end of the last packet: three packets of 20
// ms end at T0 + 60. Group relies on that.
int64_t TimeOf(const SmKind& kind, size_t index)
{
    return T0 + static_cast<int64_t>(index) * kind.milliseconds;
}

// An item of its packet's length, or of none (where moves should find no item containing a time).
std::string Packet(const SmKind& kind, size_t index, int64_t begin, bool instant = false)
{
    return "<item kind=\"audio\" begin=\"" + std::to_string(begin) + "\" end=\"" +
           std::to_string(begin + (instant ? 0 : kind.milliseconds)) + "\" payload=\"" + PacketFile(kind.name, index) +
           "\"/>";
}

// Packets first..first+count-1, one item each at their own times.
std::string Packets(const SmKind& kind, size_t first, size_t count, bool instant = false)
{
    std::string items;
    for (size_t i = first; i < first + count; ++i)
        items += Packet(kind, i, TimeOf(kind, i), instant);
    return items;
}

// One recorded item holding packets 0..count-1.
std::string Group(const SmKind& kind, size_t count)
{
    // The two lists are matched by position, time i with file i, so both are built in one loop and
    // separated by single spaces, with none before the first entry.
    std::string frames;
    std::string payloads;
    for (size_t i = 0; i < count; ++i)
    {
        frames += (i == 0 ? "" : " ") + std::to_string(TimeOf(kind, i));
        payloads += (i == 0 ? "" : " ") + PacketFile(kind.name, i);
    }
    return "<item kind=\"audio\" begin=\"" + std::to_string(T0) + "\" end=\"" + std::to_string(TimeOf(kind, count)) +
           "\" frames=\"" + frames + "\" payload=\"" + payloads + "\"/>";
}

std::string Over(const std::string& element, const std::string& attributes, const std::string& recording,
                 const std::string& live = "")
{
    // Live items are left out altogether when there are none, whereas the recording element is
    // written even when empty. The attributes go into the opening tag as they are, so callers
    // quote the values themselves.
    return "<" + element + " " + attributes + ">" +
           Probe("<recording>" + recording + "</recording>" + (live.empty() ? "" : "<live>" + live + "</live>")) +
           "</" + element + ">";
}

// The PCM buffers of a decoded item, each as the packet its body is.
std::vector<const ImMediaData*> Buffers(const ImData& item)
{
    // A group is unpacked into its members and a single item stands for itself. The pointers are
    // borrowed, so the item has to outlive the result. Anything that is neither makes the
    // reference cast throw std::bad_cast, which fails the test.
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(&item))
    {
        const std::vector<ImMediaData*> members = vector->GetMediaData();
        return std::vector<const ImMediaData*>(members.begin(), members.end());
    }
    return {&dynamic_cast<const ImMediaData&>(item)};
}

CmGenericAudioStreamDataPacket PacketOf(const ImMediaData& buffer)
{
    // Parses the whole data of the buffer, header included, so that codec, rate and time stamp can
    // be checked; Pcm16 takes the media body instead, which is samples alone.
    return CmGenericAudioStreamDataPacket(buffer.GetDataPointer(), buffer.GetDataSize());
}

std::vector<int16_t> Pcm16(const ImData& item)
{
    std::vector<int16_t> samples;
    for (const ImMediaData* buffer : Buffers(item))
    {
        const std::vector<int16_t> more = Samples(buffer->GetMediaBodyPointer(), buffer->GetMediaBodySize());
        samples.insert(samples.end(), more.begin(), more.end());
    }
    return samples;
}

// Every item of the recording decoded in one pass, forwards.
std::vector<int16_t> DecodeAll(CmDXRSourceToolkit& element)
{
    std::vector<int16_t> samples;
    // Reads before it moves, so the item the element already stands on is not skipped. Each item
    // is read once only, since a second read would reset the decoder and change the samples. An
    // item that gives nothing is passed over without ending the loop.
    do
    {
        if (const auto item = ReadItem(element))
        {
            const std::vector<int16_t> more = Pcm16(*item);
            samples.insert(samples.end(), more.begin(), more.end());
        }
    } while (element.MoveNext() == ImPlaybackSourceToolkit::move_status_ok);
    return samples;
}

// Signal over difference in dB of `actual` against `reference` over the middle half, at the best
// lag within 200 samples and the best gain (resamplers differ in both).
double SignalToNoise(const std::vector<int16_t>& reference, const std::vector<int16_t>& actual, int64_t step)
{
    double best = -1e9;
    // The start is rounded down to a whole frame and the lag moves in whole frames, so left is
    // compared with left. With 14 stereo samples, a quarter is 3, which becomes 2.
    const auto begin = static_cast<int64_t>(reference.size()) / 4 / step * step;
    const auto end = static_cast<int64_t>(reference.size()) * 3 / 4;
    for (int64_t lag = -200 * step; lag <= 200 * step; lag += step)
    {
        double signal = 0, cross = 0, power = 0;
        for (int64_t i = begin; i < end; ++i)
        {
            // Positions the shifted output does not reach count as silence, so output that is too
            // short lowers the ratio instead of being read out of bounds.
            const int64_t j = i + lag;
            const double a = j >= 0 && j < static_cast<int64_t>(actual.size()) ? actual[static_cast<size_t>(j)] : 0.0;
            const double r = reference[static_cast<size_t>(i)];
            signal += r * r;
            cross += a * r;
            power += a * a;
        }
        // Silence would divide by zero below. If every lag is silent the result stays at -1e9,
        // which no threshold accepts.
        if (power == 0.0)
            continue;
        // With the best gain, cross / power, the squared difference that remains is signal - cross
        // * cross / power. Rounding can take it to zero or below on a perfect match, so the floor
        // keeps the logarithm finite. A ratio of 30 dB means a difference of one thousandth of the
        // signal's energy.
        const double noise = std::max(signal - cross * cross / power, 1e-9);
        best = std::max(best, 10 * std::log10(signal / noise));
    }
    return best;
}

class AudioDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // PacketFile would fill the folder on first use as well; asking for it here keeps the
        // script run out of the test bodies.
        PacketFolder();
        m_service.Take();
    }

    CmProbeService m_service;
};
} // namespace

// Each codec decoded item by item: PCM and G.711 exactly as ffmpeg decodes them at their own
// rate; G.726, MPEG-1 layer II and resampled output close to ffmpeg's.
TEST_F(AudioDecoderTest, DecodesEachCodecAsFfmpegDoes)
{
    // Without settings the output is 8000 Hz mono, so the last case folds 16 kHz stereo down and
    // compares it with the plain "pcm" reference. The channel count is also the step for
    // SignalToNoise, which must match the interleaving of the output.
    const struct
    {
        SmKind kind;
        std::string settings;
        std::string reference;
        int64_t channels;
        double snr; // 0: equal bit for bit
    } cases[] = {
        {Mulaw, "", "mulaw", 1, 0},
        {Alaw, "", "alaw", 1, 0},
        {Pcm, "", "pcm", 1, 0},
        {PcmStereo, "channels='2' sampling_rate='16000'", "pcm_stereo", 2, 0},
        {G726, "", "g726", 1, 30},
        {Mp2, "channels='2' sampling_rate='48000'", "mp2", 2, 30},
        {Mulaw, "sampling_rate='16000'", "mulaw_16k", 1, 30},
        {Mp2, "sampling_rate='16000'", "mp2_16k", 1, 30},
        {PcmStereo, "", "pcm", 1, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference + " " + c.settings);
        auto decoder = Connected<CmAudioDecoder>(Over("audio_decoder", c.settings, Packets(c.kind, 0, c.kind.packets)));
        const std::vector<int16_t> actual = DecodeAll(*decoder);
        const std::vector<int16_t> expected = Reference(c.reference);
        if (c.snr == 0)
            EXPECT_EQ(expected, actual);
        else
        {
            // The ratio looks at the middle half alone, so a lost tail has to be caught by length.
            // A tenth is allowed for: of 8000 expected samples, more than 7200 must arrive.
            EXPECT_GT(actual.size(), expected.size() * 9 / 10);
            EXPECT_GE(SignalToNoise(expected, actual, c.channels), c.snr);
        }
    }
}

// A group of three packets gives one item of three PCM buffers, each stamped as its packet was;
// live, the first buffer alone.
TEST_F(AudioDecoderTest, EachPacketOfAnItemGivesABufferWithItsTime)
{
    const std::string settings = "channels='2'";
    auto decoder = Connected<CmAudioDecoder>(Over("audio_decoder", settings, Group(Mulaw, 3)));
    const auto item = ReadItem(*decoder);
    ASSERT_NE(nullptr, item);
    const std::vector<const ImMediaData*> buffers = Buffers(*item);
    ASSERT_EQ(3u, buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const CmGenericAudioStreamDataPacket packet = PacketOf(*buffers[i]);
        EXPECT_EQ(TimeOf(Mulaw, i), packet.GetTimeStamp().GetMilliseconds());
        EXPECT_EQ(TimeOf(Mulaw, i), buffers[i]->GetBeginTimeStamp());
        EXPECT_EQ(1u, packet.GetCodec());
        EXPECT_EQ(8000u, packet.GetSamplingRate());
        EXPECT_EQ(2u, packet.GetChannelCount());
        EXPECT_EQ(16u, packet.GetBitsPerSample());
        // 20 ms at 8000 Hz are 160 samples; two channels of two bytes each make 640 bytes.
        EXPECT_EQ(640u, packet.GetPayloadSize());
    }

    CmChainUnderTest chain(Chain(Over("audio_decoder", settings, "", Group(Mulaw, 3))));
    chain.StartLive();
    ImData* data = nullptr;
    ASSERT_TRUE(chain.Live().GetLiveData(data, 1000));
    // Ownership is taken before the next assertion, because a failing ASSERT leaves the function
    // at once and would leak the item.
    const std::unique_ptr<ImData> live(data);
    ASSERT_EQ(nullptr, dynamic_cast<ImMediaDataVector*>(live.get()));
    EXPECT_EQ(T0, live->GetBeginTimeStamp());
    EXPECT_EQ(640u, dynamic_cast<ImMediaData&>(*live).GetMediaBodySize());
}

// Audio that the decoder only collects still gives an item, without audio.
TEST_F(AudioDecoderTest, AudioStillCollectedGivesAnItemWithoutAudio)
{
    auto decoder = Connected<CmAudioDecoder>(Over("audio_decoder", "", Packets(Pcm48k, 0, 1)));
    const auto item = ReadItem(*decoder);
    ASSERT_NE(nullptr, item);
    // One packet here is a single millisecond of audio. The type is checked as well as the
    // emptiness: a group without members means audio is still being collected, while null means
    // that nothing could be decoded.
    ASSERT_NE(nullptr, dynamic_cast<ImMediaDataVector*>(item.get()));
    EXPECT_TRUE(dynamic_cast<ImMediaDataVector&>(*item).GetMediaData().empty());

    CmChainUnderTest chain(Chain(Over("audio_decoder", "", "", Packets(Pcm48k, 0, 1))));
    chain.StartLive();
    ImData* data = nullptr;
    ASSERT_TRUE(chain.Live().GetLiveData(data, 1000));
    const std::unique_ptr<ImData> live(data);
    ASSERT_NE(nullptr, live);
    EXPECT_EQ(0u, live->GetDataSize());

    // Audio that does not decode gives no item at all.
    auto refused = Connected<CmAudioDecoder>(Over("audio_decoder", "", CmItem(T0, "video").Xml()));
    EXPECT_EQ(nullptr, ReadItem(*refused));
}

// G.726 carries its state from packet to packet: the second packet decodes to other samples after
// a reset than when decoding goes on from the first.
TEST_F(AudioDecoderTest, OnlyStraightPlaybackKeepsTheDecodersState)
{
    enum EmStep
    {
        Get,
        Next,
        Previous,
        First,
        Last,
        To
    };
    struct SmStep
    {
        EmStep step;
        int64_t offset = 0; // MoveTo: time after T0
        ImPlaybackSourceToolkit::search_criteria_t criteria = ImPlaybackSourceToolkit::search_nearest;
    };
    // Each run starts with a new decoder over three packets at T0, T0 + 20 and T0 + 40, replays
    // the steps and returns what one final read gives. The items have no length, so T0 + 1 lies
    // inside none of them. Every list of steps must end on the second packet for the results to be
    // comparable.
    const auto run = [&](const std::vector<SmStep>& steps)
    {
        auto decoder = Connected<CmAudioDecoder>(Over("audio_decoder", "", Packets(G726, 0, 3, true)));
        for (const SmStep& s : steps)
            switch (s.step)
            {
            case Get: ReadItem(*decoder); break;
            case Next: decoder->MoveNext(); break;
            case Previous: decoder->MovePrevious(); break;
            case First: decoder->MoveFirst(); break;
            case Last: decoder->MoveLast(); break;
            case To: decoder->MoveTo(T0 + s.offset, s.criteria); break;
            }
        const auto item = ReadItem(*decoder);
        EXPECT_NE(nullptr, item);
        return item != nullptr ? Pcm16(*item) : std::vector<int16_t>{};
    };
    using search = ImPlaybackSourceToolkit::search_criteria_t;
    const std::vector<int16_t> continued = run({{Get}, {Next}});
    const std::vector<int16_t> fresh = run({{To, 20, search::search_at_or_after}});
    // If both ways gave the same samples, the table below could not tell a kept state from a reset
    // one.
    ASSERT_NE(continued, fresh);
    const std::vector<int16_t> expected = Reference("g726");
    // The second packet of 20 ms at 8000 Hz covers samples 160 to 319 of the reference.
    EXPECT_EQ(std::vector<int16_t>(expected.begin() + 160, expected.begin() + 320), continued);

    // After packet 0 is read at T0, "after T0" and "at or after T0 + 1" both mean the very next
    // item, so the state is kept. "After T0 + 1" could skip an item at T0 + 1, so it counts as a
    // jump although it lands on the same packet. In the last case the jumps do reset, but packet 0
    // is then read again before the step on.
    const struct
    {
        std::vector<SmStep> steps;
        bool keeps;
    } cases[] = {
        {{{Get}, {To, 0, search::search_after}}, true},
        {{{Get}, {To, 1, search::search_at_or_after}}, true},
        {{{Get}, {To, 1, search::search_after}}, false},
        {{{Get}, {To, 20, search::search_nearest}}, false},
        {{{Next}}, false},               // nothing decoded before
        {{{Get}, {Next}, {Get}}, false}, // the second read of one item
        {{{Get}, {Next}, {Next}, {Previous}}, false},
        {{{Get}, {Last}, {First}, {Get}, {Next}}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].keeps ? continued : fresh, run(cases[i].steps));
    }

    // Live audio goes on whatever comes.
    CmChainUnderTest chain(Chain(Over("audio_decoder", "", "", Packets(G726, 0, 2))));
    chain.StartLive();
    // The second live item must equal the continued decoding, which shows that the state was
    // carried over from the first with no move in between.
    for (const std::vector<int16_t>& wanted :
         {std::vector<int16_t>(expected.begin(), expected.begin() + 160), continued})
    {
        ImData* data = nullptr;
        ASSERT_TRUE(chain.Live().GetLiveData(data, 1000));
        const std::unique_ptr<ImData> live(data);
        EXPECT_EQ(wanted, Pcm16(*live));
    }
}

// "g711,PCM": G.711 and PCM go on as recorded, AAC is decoded; live, everything is decoded.
TEST_F(AudioDecoderTest, ThePassListHandsListedCodecsOnUndecoded)
{
    const std::string recording = Packet(Mulaw, 0, T0) + Packet(PcmStereo, 0, T0 + 100) + Packet(Aac, 1, T0 + 200);
    // One flag for each recorded item, in order: mu-law, stereo PCM, AAC. The list names what is
    // handed on, so an absent list and "*" both leave everything decoded.
    const struct
    {
        std::string settings;
        std::vector<bool> decoded;
    } cases[] = {
        {"pass_format='g711,PCM'", {false, false, true}},
        {"pass_format='PCM_LAW'", {false, true, true}},
        {"pass_format='*'", {true, true, true}},
        {"", {true, true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        auto decoder = Connected<CmConditionalAudioDecoder>(Over("conditional_audio_decoder", c.settings, recording));
        for (const bool decoded : c.decoded)
        {
            const auto item = ReadItem(*decoder);
            decoder->MoveNext();
            ASSERT_NE(nullptr, item);
            // Decoded, an item is a group of 8 kHz mono PCM buffers; passed, the packet recorded.
            ASSERT_EQ(decoded, dynamic_cast<ImMediaDataVector*>(item.get()) != nullptr);
            const CmGenericAudioStreamDataPacket packet = PacketOf(*Buffers(*item).front());
            // Both conditions are needed: the passed mu-law packet has another codec, and the
            // passed PCM packet has codec 1 but runs at 16 kHz.
            EXPECT_EQ(decoded, packet.GetCodec() == 1 && packet.GetSamplingRate() == 8000);
        }
    }

    CmChainUnderTest chain(
        Chain(Over("conditional_audio_decoder", "pass_format='g711,PCM'", "", Packets(Mulaw, 0, 1))));
    chain.StartLive();
    ImData* data = nullptr;
    ASSERT_TRUE(chain.Live().GetLiveData(data, 1000));
    const std::unique_ptr<ImData> live(data);
    EXPECT_EQ(1u, PacketOf(dynamic_cast<ImMediaData&>(*live)).GetCodec());
}

TEST_F(AudioDecoderTest, APassListWithAnUnknownNameFailsTheConnect)
{
    // Names are split at commas and compared as written. The blank in "g711, PCM" therefore
    // belongs to the refused name, a trailing comma adds an empty name, and "G.711" is not the
    // same as "g711".
    const struct
    {
        std::string formats;
        std::string refused;
    } cases[] = {
        {"g711, PCM", " PCM"},
        {"g711,", ""},
        {"MP3", "MP3"},
        {"PCM,G.711", "G.711"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.formats);
        // Built by hand instead of through Connected, because the connect itself is the call
        // expected to throw.
        CmConditionalAudioDecoder decoder(
            NmXerces::CmXmlWrapper()
                .LoadXml(Over("conditional_audio_decoder", "pass_format='" + c.formats + "'", Packets(Mulaw, 0, 1)))
                ->GetRootNode());
        try
        {
            decoder.Connect(1000);
            ADD_FAILURE() << "connected";
        }
        catch (const CmNotSupportedError<2>& e)
        {
            EXPECT_EQ("Codec '" + c.refused + "' not supported!", e.GetMessage());
            EXPECT_EQ("Unknown audio codec.", e.GetDetail());
        }
    }
}

// These elements connect without complaint; the error comes with the first read, when the item has
// to be inspected to find its codec.
TEST_F(AudioDecoderTest, ThePassListNeedsMediaData)
{
    const struct
    {
        std::string item;
        std::string reason;
    } cases[] = {
        {"<item kind=\"audio\" begin=\"" + std::to_string(T0) + "\" frames=\"\"/>",
         "Media data vector received is empty"},
        {CmItem(T0, "event").Xml(), "Media data received is not ImMediaData"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        auto decoder =
            Connected<CmConditionalAudioDecoder>(Over("conditional_audio_decoder", "pass_format='PCM'", c.item));
        try
        {
            ReadItem(*decoder);
            ADD_FAILURE() << "read";
        }
        catch (const CmStreamError<0>& e)
        {
            EXPECT_EQ("Error reading from stream!", e.GetMessage());
            // rfind with position 0 matches at the start alone, so this is a prefix test. Together
            // with the check of the ending it leaves the number in between free to change.
            EXPECT_EQ(0u, e.GetDetail().rfind("NmToolkit::CmConditionalAudioDecoder::ShouldDecode (line ", 0))
                << e.GetDetail();
            EXPECT_TRUE(e.GetDetail().ends_with(")" + c.reason)) << e.GetDetail();
        }
    }
}

// A format the decoder cannot produce fails the settings read; an update to one it can makes a
// new decoder.
TEST_F(AudioDecoderTest, AFormatThatCannotBeMadeFailsTheSettingsRead)
{
    for (const std::string settings : {"channels='0'", "channels='-1'", "channels='256'", "channels='1e12'",
                                       "sampling_rate='0'", "sampling_rate='1e300'", "bits_per_sample='0'"})
    {
        SCOPED_TRACE(settings);
        CmAudioDecoder decoder(
            NmXerces::CmXmlWrapper().LoadXml(Over("audio_decoder", settings, Packets(Mulaw, 0, 1)))->GetRootNode());
        // Construction accepts any settings; they are refused when the connect reads them. CmError
        // is named as the base type, so whichever derived error is thrown will match.
        EXPECT_THROW(decoder.Connect(1000), NmError::CmError);
    }

    auto decoder = Connected<CmAudioDecoder>(
        Over("audio_decoder", "channels='1' channels_update_key='pcm.channels'", Packets(Mulaw, 0, 1)));
    // The refused value must not spoil the element: the valid update that follows still takes
    // effect, and the next item comes out in stereo.
    EXPECT_THROW(decoder->UpdateConfiguration("pcm.channels", "300"), CmInvalidArgumentError<1>);
    decoder->UpdateConfiguration("pcm.channels", "2");
    const auto item = ReadItem(*decoder);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(2u, PacketOf(*Buffers(*item).front()).GetChannelCount());
}
