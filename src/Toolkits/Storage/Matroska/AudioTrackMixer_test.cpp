/*
 * Checks the mixing of several audio tracks into one at two levels. The table cases feed
 * constant-valued PCM and compare a text log from a logging emitter, so window limits, block sizes
 * and sample values can be worked out by hand. The other file-based tests write a small Matroska
 * file with the real emitter and let external tools read it back, which also covers timestamps and
 * decoding. They need ffmpeg, ffprobe, mkvinfo and Python to be runnable. In both, the track
 * number is set before anything is written, and the flush comes last.
 */
#include "Toolkits/Storage/Matroska/AudioTrackMixer.h"

#include "Toolkits/Storage/Matroska/AudioSource.h"
#include "Toolkits/Storage/Matroska/MatroskaTracksTestSupport.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "TestSupport/Command.h"
#include "TestSupport/FfmpegBytes.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

// The mixed track of an export with several audio tracks: its windows, blocks and clusters, and
// what ffmpeg and mkvinfo read of the files it writes.
namespace
{
using NmTestSupport::CommandOutput;
using NmTestSupport::ShellQuoted;
using NmToolkit::CmAudioTrackMixer;
using NmToolkitTest::CmLoggingEmitter;

// A track of a fixed format, as an audio source reports it after probing.
class CmFormatSource final : public NmToolkit::CmAudioSource
{
public:
    // Formats() passes no bit depth, so its sources have the default of 16, the depth the table
    // cases also put in their packets.
    CmFormatSource(uint64_t rate, uint64_t channels, uint64_t bits = 16)
        : CmAudioSource(nullptr, 0)
        , m_rate(rate)
        , m_channels(channels)
        , m_bits(bits)
    {
    }
    double GetSamplingFrequency() const override { return static_cast<double>(m_rate); }
    uint64_t GetChannels() const override { return m_channels; }
    uint64_t GetBitsPerSample() const override { return m_bits; }

private:
    uint64_t m_rate;
    uint64_t m_channels;
    uint64_t m_bits;
};

using Sources = std::vector<std::unique_ptr<NmToolkit::CmAudioSource>>;

// The position of a pair in the list becomes the track index used when feeding.
Sources Formats(const std::vector<std::pair<uint64_t, uint64_t>>& formats)
{
    Sources sources;
    for (const auto& [rate, channels] : formats)
        sources.push_back(std::make_unique<CmFormatSource>(rate, channels));
    return sources;
}

std::vector<uint8_t> Packet(const std::vector<uint8_t>& payload, uint32_t codec, uint16_t subFormat, uint64_t rate,
                            uint32_t channels, uint32_t bits)
{
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    // The payload pointer is used right below, so the allocation has to come first and match the
    // payload's size.
    EXPECT_TRUE(packet.Allocate(payload.size()));
    std::copy(payload.begin(), payload.end(), packet.GetPayload());
    packet.SetCodec(codec);
    packet.SetCodecParameter(subFormat);
    packet.SetSamplingRate(rate);
    packet.SetChannelCount(channels);
    packet.SetBitsPerSample(bits);
    // Copies the whole packet, header fields included, because the packet object and its buffer
    // end with this function.
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
}

// A recorded group of packets, each beginning at its time.
std::unique_ptr<NmToolkit::ImData> Group(const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& packets)
{
    std::vector<std::shared_ptr<NmToolkit::ImMediaData>> items;
    for (const auto& [time, bytes] : packets)
        items.push_back(NmToolkitTest::MediaDataOver<NmGenericByteData::CmGenericAudioStreamDataPacket>(
            bytes, nullptr, NmTimeStamp::CmTimeStamp(time)));
    // The group takes the time of its first packet, so the list must not be empty: front() on an
    // empty vector is undefined.
    return std::make_unique<NmToolkitTest::CmTestVector>(std::vector<uint8_t>(), 0, packets.front().first, items);
}

// One packet of 16-bit PCM: `samples` sample frames of `value` in every channel.
struct SmPiece
{
    // Decides whether a piece continues the one before. At 8000 Hz, 160 samples from 1000 end at
    // 1020: a piece at 1021 joins the same buffer and gives one block of 640 bytes, while one at
    // 1022 opens a new buffer and, with it, a cluster at 22.
    int64_t time;
    uint64_t samples;
    int16_t value;
};

std::vector<uint8_t> Constant(uint64_t samples, uint64_t channels, int16_t value)
{
    // The bytes are little-endian, low byte first: -100 is 0xFF9C and is stored as 9C FF. For 160
    // mono samples the result has 320 bytes.
    std::vector<uint8_t> bytes;
    for (uint64_t i = 0; i < samples * channels; ++i)
    {
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    return bytes;
}

// What a track is fed: one group of pieces, or the end of the track when there are none.
struct SmFeed
{
    // Also indexes the case's `formats`, so it must be smaller than their number.
    uint64_t track;
    std::vector<SmPiece> pieces;
};

// One scenario with the full text it must produce. A feed without pieces ends its track; tracks
// that are not ended this way are ended by the flush.
struct SmMixCase
{
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> formats;
    std::vector<SmFeed> feeds;
    // The interleaving writes while the mixer is ready; otherwise only the flush writes.
    bool writeNext;
    // Cluster times in the log count from here. In the early audio cases, 800 samples begin at
    // 970; cutting 31 ms takes 31 * 8 = 248 of them, and the remaining 552 samples are the 1104
    // bytes expected.
    int64_t firstTime;
    // Most cases put this far behind their audio. With 1200, the 300 ms piece beginning at 1000
    // keeps 200 ms, or 3200 bytes, and the piece at 1500 is not written.
    int64_t lastTime;
    // The state before writing, then the emitter's log. Blocks show time within the cluster, size
    // in bytes and the sample values. For the tracks half a second apart, one plays 1000 from 1000
    // to 2000 ms, the other 3000 from 1500 to 1700. One alone gives (1000 + 0) / 2 = 500, both
    // give 2000, so the block at 400, which spans 1400 to 1600, shows 500..2000. The first cluster
    // ends at 1700, where the shorter audio ends, and the next begins at 700.
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const SmMixCase& c, std::ostream* out)
{
    *out << c.name;
}

// What GetNextTime() must return while there is nothing to mix. It is derived through the time
// stamp type from the highest tick count, so it is not simply the highest int64_t.
const int64_t Latest = NmTimeStamp::CmTimeStamp::FromTicks(std::numeric_limits<uint64_t>::max()).GetMilliseconds();

class AudioTrackMixerCases : public testing::TestWithParam<SmMixCase>
{
};

// The mixer gets UID index 5 and track number 7, so that mistaking one for the other would show in
// the cues.
TEST_P(AudioTrackMixerCases, WindowsBlocksAndClusters)
{
    const SmMixCase& c = GetParam();
    const Sources sources = Formats(c.formats);
    CmAudioTrackMixer mixer(sources, 5);
    mixer.SetTrackNumber(7);
    CmLoggingEmitter emitter;
    for (const SmFeed& feed : c.feeds)
    {
        if (feed.pieces.empty())
        {
            mixer.Feed(nullptr, feed.track);
            continue;
        }
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> packets;
        const uint64_t rate = c.formats[feed.track].first;
        const uint64_t channels = c.formats[feed.track].second;
        for (const SmPiece& piece : feed.pieces)
            packets.emplace_back(piece.time, Packet(Constant(piece.samples, channels, piece.value),
                                                    NmMediaProcessing::AudioCodecPCM, 0, rate,
                                                    static_cast<uint32_t>(channels), 16));
        // The temporary group lives until the end of this statement, so it is there for the whole
        // Feed() call.
        mixer.Feed(Group(packets).get(), feed.track);
    }
    // Taken before anything is written, since writing moves the next time on. A mixer that is not
    // ready and reports some time other than the latest logs "?", which matches no expected text.
    // Four samples at 8000 Hz are half a millisecond, too short for a window, so that case logs
    // "waiting" though both tracks have ended.
    std::string log = mixer.IsReady() ? "ready " + std::to_string(mixer.GetNextTime())
                                      : (mixer.GetNextTime() == Latest ? "waiting" : "?");
    NmToolkit::cue_list_t cues;
    if (c.writeNext)
        while (mixer.IsReady())
            mixer.WriteNext(emitter, cues, c.firstTime);
    // Runs in both modes: after the loop it ends the tracks still open and writes what they held
    // back, and without the loop it does all the writing.
    mixer.Flush(emitter, cues, c.firstTime, c.lastTime);
    // The separator is added only when something was written, so a case without output expects the
    // bare state.
    EXPECT_EQ(c.expected, log + (emitter.log.empty() ? "" : "; ") + emitter.log);
    for (const auto& cue : cues)
        EXPECT_EQ(7u, cue.track);
    EXPECT_FALSE(mixer.IsReady());
}

// 8000 Hz mono: 8 samples a millisecond, 200 ms in 3200 bytes.
INSTANTIATE_TEST_SUITE_P(
    Mixes, AudioTrackMixerCases,
    testing::Values(
        SmMixCase{"OneMillisecondGapIsContiguous",
                  {{8000, 1}},
                  {{0, {{1000, 160, 100}, {1021, 160, 100}}}, {0, {}}},
                  true,
                  1000,
                  100000,
                  "ready 1000; cluster 0; block 0 640 key 100..100; end"},
        SmMixCase{"TwoMillisecondGapStartsABuffer",
                  {{8000, 1}},
                  {{0, {{1000, 160, 100}, {1022, 160, -100}}}, {0, {}}},
                  true,
                  1000,
                  100000,
                  "ready 1000; cluster 0; block 0 320 key 100..100; end; cluster 22; block 0 320 key -100..-100; end"},
        // The later track is silent until its audio begins; the mix is the tracks' mean.
        SmMixCase{"TracksHalfASecondApart",
                  {{8000, 1}, {8000, 1}},
                  {{0, {{1000, 8000, 1000}}}, {1, {{1500, 1600, 3000}}}, {0, {}}, {1, {}}},
                  true,
                  1000,
                  100000,
                  "ready 1000; cluster 0; block 0 3200 key 500..500; block 200 3200 key 500..500; "
                  "block 400 3200 key 500..2000; block 600 1600 key 2000..2000; end; "
                  "cluster 700; block 0 3200 key 500..500; block 200 1600 key 500..500; end"},
        SmMixCase{"BlocksOf200Milliseconds",
                  {{8000, 1}},
                  {{0, {{1000, 3600, 9}}}, {0, {}}},
                  true,
                  1000,
                  100000,
                  "ready 1000; cluster 0; block 0 3200 key 9..9; block 200 3200 key 9..9; block 400 800 key 9..9; "
                  "end"},
        // 30 ms early: 31 ms go, and the rest starts the export.
        SmMixCase{"EarlyAudioIsCut",
                  {{8000, 1}},
                  {{0, {{970, 800, 5}}}, {0, {}}},
                  true,
                  1000,
                  100000,
                  "ready 970; cluster 0; block 0 1104 key 5..5; end"},
        SmMixCase{"EarlyAudioInTheFlushIsCut",
                  {{8000, 1}},
                  {{0, {{970, 800, 5}}}},
                  false,
                  1000,
                  100000,
                  "ready 970; cluster 0; block 0 1104 key 5..5; end"},
        SmMixCase{"FlushEndsAtTheLastTime",
                  {{8000, 1}},
                  {{0, {{1000, 2400, 7}, {1500, 800, 8}}}, {0, {}}},
                  false,
                  1000,
                  1200,
                  "ready 1000; cluster 0; block 0 3200 key 7..7; end"},
        // A track that goes on but has nothing queued holds the mix back.
        SmMixCase{"LiveTrackWithoutAudioWaits",
                  {{8000, 1}, {8000, 1}},
                  {{0, {{1000, 1600, 600}}}, {0, {}}},
                  true,
                  1000,
                  100000,
                  "waiting; cluster 0; block 0 3200 key 300..300; end"},
        SmMixCase{"RemainderBelowAMillisecondIsDropped",
                  {{8000, 1}, {8000, 1}},
                  {{0, {{1000, 4, 600}}}, {0, {}}, {1, {}}},
                  true,
                  1000,
                  100000,
                  "waiting"}),
    [](const testing::TestParamInfo<SmMixCase>& info) { return std::string(info.param.name); });

TEST(AudioTrackMixer, EntryTakesTheHighestRateChannelsAndBits)
{
    // The maximum is taken for each property on its own. Here 16000 and 2 come from the second
    // source, and 16 bits from the first two; the 8-bit source at 11025 Hz wins nothing.
    Sources sources = Formats({{8000, 1}, {16000, 2}});
    sources.push_back(std::make_unique<CmFormatSource>(11025, 1, 8));
    CmAudioTrackMixer mixer(sources, 6);
    mixer.SetTrackNumber(3);
    CmLoggingEmitter emitter;
    mixer.WriteTrackEntry(emitter);
    EXPECT_EQ("frequency 16000; channels 2; bits 16", emitter.log);
}
TEST(AudioTrackMixer, DecodingErrorsPass)
{
    const Sources sources = Formats({{8000, 1}, {8000, 1}});
    CmAudioTrackMixer mixer(sources, 5);
    // No decoder takes G.729.
    const auto item = Group({{1000, Packet(Constant(80, 1, 0), NmMediaProcessing::AudioCodecG729, 0, 8000, 1, 16)}});
    // The exception has to reach the caller of Feed(), and the failed item must leave no audio
    // behind that could be mixed.
    EXPECT_THROW(mixer.Feed(item.get(), 1), NmMediaProcessing::CmAudioDecoderError);
    EXPECT_FALSE(mixer.IsReady());
}

// A file of the mixed track alone, as the export writes it: header, track entry, the clusters
// written while the mixer is ready and by its flush, the cues.
void WriteMixedFile(const std::string& path, CmAudioTrackMixer& mixer, int64_t firstTime, int64_t lastTime)
{
    std::ofstream out(path, std::ios::binary);
    NmToolkit::CmMatroskaEmitter emitter(&out);
    emitter.WriteHeader();
    emitter.StartSegment();
    // Matroska cue positions count from the start of the segment's data, so this has to be read
    // after the segment is opened and before anything is written into it.
    const uint64_t segment = emitter.GetPosition();
    emitter.StartInfo();
    // The scale is in nanoseconds per tick: 1000000 makes a tick one millisecond, the unit of the
    // duration, cluster and cue times here.
    emitter.WriteTimecodeScale(1000000);
    emitter.WriteDuration(static_cast<double>(lastTime - firstTime));
    emitter.EndElement();
    emitter.StartTracks();
    // The number must be set before the track entry and the clusters are written, because blocks
    // and cues refer to the track by it.
    mixer.SetTrackNumber(1);
    mixer.WriteTrackEntry(emitter);
    emitter.EndElement();
    NmToolkit::cue_list_t cues;
    while (mixer.IsReady())
        mixer.WriteNext(emitter, cues, firstTime);
    mixer.Flush(emitter, cues, firstTime, lastTime);
    emitter.StartCues();
    for (const auto& cue : cues)
    {
        emitter.StartCuePoint();
        emitter.WriteCueTime(static_cast<uint64_t>(cue.time));
        emitter.StartCueTrackPositions();
        emitter.WriteCueTrack(cue.track);
        // Turns the emitter's absolute position into one relative to the segment: a cluster at
        // byte 500 with segment data from byte 60 is recorded as 440.
        emitter.WriteCueClusterPosition(cue.position - segment);
        // Elements close innermost first: here the track positions and the cue point, after the
        // loop the cues and the segment.
        emitter.EndElement();
        emitter.EndElement();
    }
    emitter.EndElement();
    emitter.EndElement();
    EXPECT_TRUE(out.good());
}

// The block times mkvinfo shows, in milliseconds, in file order.
std::vector<int64_t> BlockTimes(const std::string& path)
{
    int status = -1;
    // Error output is merged in, so that a failing mkvinfo explains itself in the assertion
    // message.
    const std::string info = CommandOutput("mkvinfo -v " + ShellQuoted(path) + " 2>&1", &status);
    EXPECT_EQ(0, status) << info;
    std::vector<int64_t> times;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("Simple block") == std::string::npos)
            continue;
        // The offset of 10 used below is the length of this search text, trailing space included.
        const size_t at = line.find("timestamp ");
        int hours = 0;
        int minutes = 0;
        double seconds = 0;
        // The sign is read separately because "-00" parsed as an integer is 0 and would lose it.
        // For "-00:00:01.200000" the first scan sees '-', the second starts one character later,
        // and the result is -1200.
        char sign = '+';
        if (at == std::string::npos || std::sscanf(line.c_str() + at + 10, "%c", &sign) != 1 ||
            std::sscanf(line.c_str() + at + 10 + (sign == '-' ? 1 : 0), "%d:%d:%lf", &hours, &minutes, &seconds) != 3)
        {
            ADD_FAILURE() << line;
            continue;
        }
        // The cast truncates, so 0.5 is added to round: a value that comes out as 62199.9999 still
        // becomes 62200.
        const int64_t time = static_cast<int64_t>((hours * 3600 + minutes * 60) * 1000 + seconds * 1000 + 0.5);
        times.push_back(sign == '-' ? -time : time);
    }
    return times;
}

// Contiguous audio stays one buffer; 90 s of it cannot be one cluster, whose blocks reach 32.767 s.
TEST(AudioTrackMixer, MinutesOfContiguousAudioKeepRisingBlockTimes)
{
    const NmTestSupport::CmTempDirectory temp;
    const Sources sources = Formats({{8000, 1}, {8000, 1}});
    CmAudioTrackMixer mixer(sources, 5);
    for (uint64_t track = 0; track < 2; ++track)
    {
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> packets;
        // Packets of 8000 samples last exactly the 1000 ms between their times, so no gap splits
        // the audio.
        for (int64_t time = 0; time < 90000; time += 1000)
            packets.emplace_back(10000 + time,
                                 Packet(Constant(8000, 1, 100), NmMediaProcessing::AudioCodecPCM, 0, 8000, 1, 16));
        mixer.Feed(Group(packets).get(), track);
        mixer.Feed(nullptr, track);
    }
    const std::string path = temp / "long.mkv";
    WriteMixedFile(path, mixer, 10000, 100000);
    const std::vector<int64_t> times = BlockTimes(path);
    // 90000 ms in blocks of 200 ms make 450. The count must hold before the loop below, which
    // would otherwise pass on an empty list.
    ASSERT_EQ(450u, times.size());
    for (size_t i = 0; i < times.size(); ++i)
        ASSERT_EQ(static_cast<int64_t>(i) * 200, times[i]) << "block " << i;
    int status = -1;
    // The null output makes ffmpeg decode the whole file and discard the result. At this log
    // level, text in the output means that it found an error.
    EXPECT_EQ("", CommandOutput("ffmpeg -v error -nostdin -i " + ShellQuoted(path) + " -f null - 2>&1", &status));
    EXPECT_EQ(0, status);
}
// Two seconds of a tone as G.711 mu-law at `rate`, made by ffmpeg.
std::vector<uint8_t> MuLawTone(int frequency, int rate)
{
    // Mu-law takes one byte per sample and the output has no header, so two seconds at 8000 Hz are
    // 16000 bytes.
    return NmTestSupport::FfmpegBytes(
        {}, "-f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=" + std::to_string(rate),
        "-t 2 -ac 1 -acodec pcm_mulaw -f mulaw");
}

// Both tones fed as recorded: groups of a second, packets of 20 ms, from 1000 ms on.
void FeedTones(CmAudioTrackMixer& mixer, const std::vector<std::vector<uint8_t>>& tones, const std::vector<int>& rates)
{
    // The second is the outer loop, so the tracks take turns and stay within a second of each
    // other.
    for (uint64_t second = 0; second < 2; ++second)
        for (uint64_t track = 0; track < tones.size(); ++track)
        {
            // At one byte per sample, a fiftieth of the rate is 20 ms: 160 bytes at 8000 Hz, 320
            // at 16000 Hz.
            const uint64_t packetBytes = static_cast<uint64_t>(rates[track]) / 50;
            std::vector<std::pair<int64_t, std::vector<uint8_t>>> packets;
            for (uint64_t packet = 0; packet < 50; ++packet)
            {
                // Packet 3 of second 1 at 8000 Hz starts at byte (50 + 3) * 160 = 8480 and is
                // stamped 2060 ms. A tone must hold at least 100 such packets, or the iterators
                // would run past its end.
                const auto begin = tones[track].begin() + static_cast<int64_t>((second * 50 + packet) * packetBytes);
                packets.emplace_back(1000 + static_cast<int64_t>(second * 1000 + packet * 20),
                                     Packet(std::vector<uint8_t>(begin, begin + static_cast<int64_t>(packetBytes)),
                                            NmMediaProcessing::AudioCodecG711, NmMediaProcessing::AudioSubFormatMuLaw,
                                            static_cast<uint64_t>(rates[track]), 1, 16));
            }
            mixer.Feed(Group(packets).get(), track);
        }
    // Without the null items the tracks would count as going on, and the mixer would wait for more
    // once a queue ran empty.
    for (uint64_t track = 0; track < tones.size(); ++track)
        mixer.Feed(nullptr, track);
}

std::string Decoded(const std::string& path, const std::string& out)
{
    // Writes headerless 16-bit little-endian samples to `out`, replacing an existing file. The
    // error text is returned as well, so that the caller can demand it to be empty.
    int status = -1;
    const std::string errors = CommandOutput(
        "ffmpeg -v error -nostdin -y -i " + ShellQuoted(path) + " -f s16le " + ShellQuoted(out) + " 2>&1", &status);
    EXPECT_EQ(0, status) << errors;
    return errors;
}

TEST(AudioTrackMixer, MixedG711IsTheMeanOfWhatFfmpegDecodes)
{
    const NmTestSupport::CmTempDirectory temp;
    const std::vector<std::vector<uint8_t>> tones = {MuLawTone(440, 8000), MuLawTone(1250, 8000)};
    ASSERT_EQ(16000u, tones[0].size());
    for (size_t i = 0; i < tones.size(); ++i)
    {
        // The reference comes from ffmpeg's own mu-law decoder. Rate and channels are given
        // because raw input carries neither.
        const std::vector<uint8_t> samples =
            NmTestSupport::FfmpegBytes(tones[i], "-f mulaw -ar 8000 -ac 1", "-f s16le");
        std::ofstream(temp / ("input" + std::to_string(i) + ".raw"), std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    }
    // Both tracks share rate and channel count, so the mix needs no rate conversion and can be
    // compared sample by sample.
    const Sources sources = Formats({{8000, 1}, {8000, 1}});
    CmAudioTrackMixer mixer(sources, 5);
    FeedTones(mixer, tones, {8000, 8000});
    const std::string path = temp / "mixed.mkv";
    WriteMixedFile(path, mixer, 1000, 3000);

    int status = -1;
    EXPECT_EQ("", CommandOutput("ffmpeg -v error -nostdin -i " + ShellQuoted(path) + " -f null - 2>&1", &status));
    EXPECT_EQ(0, status);
    EXPECT_EQ("", Decoded(path, temp / "mixed.raw"));
    // The mixer's mean truncates toward zero.
    const std::string script = "import struct, sys\n"
                               "def read(p):\n"
                               "    b = open(p, 'rb').read()\n"
                               "    return struct.unpack('<%dh' % (len(b) // 2), b)\n"
                               "a, b, m = (read(sys.argv[i]) for i in (1, 2, 3))\n"
                               "want = [int((x + y) / 2) for x, y in zip(a, b)]\n"
                               "bad = [i for i, (w, g) in enumerate(zip(want, m)) if w != g]\n"
                               "print(len(want), len(m), len(bad))\n";
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(temp / "mean.py") << script;
    // The numbers are expected samples, mixed samples and mismatches. Both lengths are printed
    // because zip() stops at the shorter list and would hide a missing tail. Python's int()
    // truncates toward zero too: for -3 and 0 the mean of -1.5 becomes -1.
    EXPECT_EQ("16000 16000 0\n",
              CommandOutput(NmTestSupport::PythonCommand() + " " + ShellQuoted(temp / "mean.py") + " " +
                                ShellQuoted(temp / "input0.raw") + " " + ShellQuoted(temp / "input1.raw") + " " +
                                ShellQuoted(temp / "mixed.raw"),
                            &status));
}

// The slower track is brought to the faster one's rate; the mix spans what both recorded.
TEST(AudioTrackMixer, TracksOfDifferentRatesMixOverTheirSpan)
{
    const NmTestSupport::CmTempDirectory temp;
    const Sources sources = Formats({{8000, 1}, {16000, 1}});
    CmAudioTrackMixer mixer(sources, 5);
    FeedTones(mixer, {MuLawTone(440, 8000), MuLawTone(1250, 16000)}, {8000, 16000});
    const std::string path = temp / "mixed.mkv";
    WriteMixedFile(path, mixer, 1000, 3000);

    int status = -1;
    // The stream's line holds just the sample rate, while a packet's line has a comma between time
    // and duration. The loop below tells them apart by that comma and keeps the last packet.
    const std::string packets = CommandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                              "stream=sample_rate:packet=pts_time,duration_time -of csv=p=0 " +
                                                  ShellQuoted(path),
                                              &status);
    EXPECT_EQ(0, status) << packets;
    std::string last;
    bool rate = false;
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);)
        if (line.find(',') != std::string::npos)
            last = line;
        else
            rate = rate || line == "16000";
    EXPECT_TRUE(rate) << packets;
    double pts = 0;
    double duration = 0;
    ASSERT_EQ(2, std::sscanf(last.c_str(), "%lf,%lf", &pts, &duration)) << packets;
    // The end of the last packet is the length of the mix: the two seconds from 1000 to 3000 ms,
    // counted from the file's start.
    EXPECT_DOUBLE_EQ(2.0, pts + duration);
    EXPECT_EQ("", Decoded(path, temp / "mixed.raw"));
    // Two seconds at the higher rate of 16000 Hz are 32000 mono samples of two bytes, so the
    // slower track has neither shortened nor stretched the mix.
    EXPECT_EQ(2u * 32000, std::filesystem::file_size(temp / "mixed.raw"));
}
} // namespace
