/*
 * Runs the video and audio tracks against a recording consumer, whose callback stands in for the
 * recording and supplies the first data item of whatever configuration is opened. Each
 * parameterised case hands a track its configuration, lets it probe, opens its source and has it
 * write its track entries. The consumer's list of opened configurations shows which chains were
 * built and in what order, and its open count shows whether they were released. Chains are
 * compared as canonical XML through xmllint and entries as text through mkvinfo, so both tools
 * must be on the path.
 */
#include "Toolkits/Storage/Matroska/AudioSource.h"
#include "Toolkits/Storage/Matroska/MatroskaTracksTestSupport.h"
#include "Toolkits/Storage/Matroska/VideoTrack.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/SlotOrder.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

// The video and audio tracks of an export: what they open, the chains they build, and their
// track entries as mkvinfo reads them back.
namespace
{
using NmTestSupport::CommandOutput;
using NmTestSupport::ShellQuoted;
using NmToolkit::CmMatroskaEmitter;
using NmToolkitTest::CmRecordingConsumer;

// The single-quoted attribute matters: chains embed this text unchanged, and only canonical
// comparison makes it equal to the double-quoted expectations.
const std::string Nested = "<toolkit type='source'><provider>probe</provider><config><name>cam</name></config>"
                           "</toolkit>";

// Tells a chain built by a track from the bare Nested configuration, whose provider is "probe".
bool IsChain(const std::string& configuration)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that doesn't scan the rest.
    return configuration.rfind("<toolkit type='source'><provider>dxr</provider>", 0) == 0;
}

// A recorded block of `type` whose payload holds an H.264 sequence and picture parameter set.
std::vector<uint8_t> VideoBlock(uint32_t type)
{
    // Three NAL units, each behind a 0 0 0 1 start code: 0x67 is the sequence parameter set, 0x68
    // the picture parameter set and 0x65 an IDR slice. In the sequence set 0x42 is profile 66 and
    // 0x1E is level 30, which mkvinfo reports as "Baseline @L3.0" in the expected entries.
    const std::vector<uint8_t> payload = {0, 0, 0,    1,    0x67, 0x42, 0x00, 0x1E, 0xAB, 0xCD, 0,    0,
                                          0, 1, 0x68, 0xCE, 0x38, 0x80, 0,    0,    0,    1,    0x65, 0x88};
    NmGenericByteData::CmGenericVideoByteDataBlock block(true);
    EXPECT_TRUE(block.Allocate(payload.size()));
    EXPECT_TRUE(block.SetType(type));
    std::copy(payload.begin(), payload.end(), block.GetPayload());
    // Returns a copy of the whole block rather than the payload alone, so the result doesn't
    // depend on the local block.
    return std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

// mkvinfo's lines for the track entries of a file that holds only them, without the tree marks
// and the track IDs mkvmerge would give.
std::string TrackEntriesByTool(const NmTestSupport::CmTempDirectory& temp,
                               const std::function<void(CmMatroskaEmitter&)>& entries)
{
    const std::string path = temp / "tracks.mkv";
    {
        // The inner scope closes the stream before mkvinfo runs; without it the tool could read a
        // file whose last bytes are still buffered. The emitter is declared after the stream and
        // so is destroyed before it.
        std::ofstream out(path, std::ios::binary);
        CmMatroskaEmitter emitter(&out);
        emitter.WriteHeader();
        emitter.StartSegment();
        emitter.StartInfo();
        // A million nanoseconds for each tick, so times in the file are milliseconds.
        emitter.WriteTimecodeScale(1000000);
        emitter.EndElement();
        emitter.StartTracks();
        entries(emitter);
        // Closes Tracks, and the next call closes the segment. Callers must therefore leave
        // balanced elements behind in `entries`.
        emitter.EndElement();
        emitter.EndElement();
    }
    int status = -1;
    // Error output is merged into the text so that a failing run shows the tool's message in the
    // assertion below.
    const std::string info = CommandOutput("mkvinfo -v " + ShellQuoted(path) + " 2>&1", &status);
    EXPECT_EQ(0, status) << info;
    std::string summary;
    bool inTracks = false;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
    {
        // An element line of mkvinfo has its name after "+ ", behind tree marks that grow with
        // depth; a line without that mark is no element and is skipped.
        const size_t plus = line.find("+ ");
        if (plus == std::string::npos)
            continue;
        // Cuts the tree marks in front, then the file position and the track ID behind. "|  +
        // Track number: 1 (track ID for mkvmerge & mkvextract: 0)" becomes "Track number: 1".
        // Where a suffix is absent, find gives npos and substr keeps the whole text.
        std::string text = line.substr(plus + 2);
        text = text.substr(0, text.find(" at "));
        text = text.substr(0, text.find(" (track ID"));
        // Elements before Tracks, such as the header and the time scale, are left out. From there
        // on everything is joined with "; ", apart from the two group headings, which carry no
        // value.
        if (text == "Tracks")
            inTracks = true;
        else if (inTracks && text != "Video track" && text != "Audio track")
            summary += (summary.empty() ? "" : "; ") + text;
    }
    return summary;
}

// mkvinfo reads a TrackUID as an unsigned number: "{track-N}" in `entries` stands for the bytes of
// that text read so.
std::string WithUids(std::string entries)
{
    // Each search starts from the front again. That ends because a replacement consists of digits
    // only and brings in no new brace.
    for (size_t at = entries.find('{'); at != std::string::npos; at = entries.find('{'))
    {
        const size_t end = entries.find('}', at);
        // Builds the number big-endian, one byte for each character: "track-1" gives
        // 0x747261636B2D31. A 64-bit value has room for eight characters, and these names have
        // seven.
        uint64_t value = 0;
        for (size_t i = at + 1; i < end; ++i)
            value = value << 8 | static_cast<uint8_t>(entries[i]);
        // The length counts both braces, so nothing of the placeholder is left.
        entries.replace(at, end - at + 1, std::to_string(value));
    }
    return entries;
}

// What xmllint makes of a text: well formed, then canonical.
std::string Canonical(const NmTestSupport::CmTempDirectory& temp, const std::string& xml)
{
    // Calls share one file name. That works because each call has read its result back before the
    // next one overwrites the file.
    const std::string path = temp / "chain.xml";
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // xmllint opens it.
    std::ofstream(path) << xml;
    int status = -1;
    const std::string errors = CommandOutput("xmllint --noout " + ShellQuoted(path) + " 2>&1", &status);
    EXPECT_EQ(0, status) << errors << xml;
    // Canonical form sorts attributes and writes them all in double quotes, so a comparison
    // ignores order and quoting but still sees every name, value and text.
    return CommandOutput("xmllint --c14n " + ShellQuoted(path), &status);
}

// One recording and what the track must make of it: the callback's answers come from the block
// type, size and ratio, the expectations from the texts.
struct SmVideoCase
{
    const char* name;
    // Recorded as a media data vector over a block of this type; none: a single item.
    std::optional<uint32_t> blockType;
    uint64_t width;
    uint64_t height;
    // Pixel aspect ratio reported by the decoded picture. It scales the display width only: 704 x
    // 12/11 = 768, with the height left at 576.
    double ratio;
    // Changes only the chain: the H.264 case goes from pass_format "h264" to "none", while the
    // written entries stay the same.
    bool forceTranscoding;
    // The tool's reading of the entries.
    std::string entries;
    // The transcoding chain's changing attributes.
    std::string passFormat;
    // The ratio as the resize step receives it, 14 significant digits for 12/11. Ratios that can't
    // be used become "1", for instance 1e-9, where 704 pixels would shrink to a display width of
    // nothing.
    std::string ratioText;
};

// gtest finds this by argument-dependent lookup, so failures show the case's name and not a dump
// of the struct's bytes. It must stay in the struct's namespace.
void PrintTo(const SmVideoCase& c, std::ostream* out)
{
    *out << c.name;
}

class VideoTrackEntries : public testing::TestWithParam<SmVideoCase>
{
protected:
    // gtest builds a new fixture for each case, so the fixed file names of the helpers aren't
    // shared between cases.
    const NmTestSupport::CmTempDirectory m_temp;
};

// Follows the three opens of a video track in order: the recording itself to find the codec, a
// decoding chain to measure the picture, and the transcoding chain. The entries are written last,
// since they depend on what the first two found.
TEST_P(VideoTrackEntries, ProbeChainAndEntriesFollowTheRecording)
{
    const SmVideoCase& c = GetParam();
    CmRecordingConsumer consumer(
        [&](const std::string& configuration) -> NmToolkit::ImData*
        {
            // Must come before the IsChain test, because the measuring chain has the same prefix.
            // The transcoding chain doesn't match here: its element is
            // "<conditional_video_decoder", and the searched text needs "<" directly before
            // "video_decoder".
            if (configuration.find("<video_decoder>") != std::string::npos)
                return new NmToolkitTest::CmTestPicture(c.width, c.height, c.ratio);
            if (IsChain(configuration))
                return nullptr;
            // A single item instead of a vector. Its block has type 10, as in the H.264 cases, yet
            // the track is expected to stay with JPEG.
            if (!c.blockType)
                return NmToolkitTest::MediaDataOver<NmGenericByteData::CmGenericVideoByteDataBlock>(VideoBlock(10))
                    .release();
            return new NmToolkitTest::CmTestVector(VideoBlock(*c.blockType), 36, 1000);
        });
    NmToolkit::CmVideoTrack track(&consumer);
    // Constructing the track opens nothing; probing starts with the configuration.
    EXPECT_TRUE(consumer.opened.empty());
    track.SetConfiguration(Nested);
    // One look for the codec, with the privacy masks asked for, and one decoded picture.
    ASSERT_EQ(2u, consumer.opened.size());
    EXPECT_EQ(Nested, consumer.opened[0]);
    EXPECT_EQ(Canonical(m_temp, "<toolkit type=\"source\"><provider>dxr</provider><config><video_decoder>" + Nested +
                                    "</video_decoder></config></toolkit>"),
              Canonical(m_temp, consumer.opened[1]));
    // Privacy masks are requested for the codec look and not for the decoded picture.
    EXPECT_EQ((std::vector<bool>{true, false}), consumer.withMask);
    // Both probing sources have been released again by the time SetConfiguration returns.
    EXPECT_EQ(0, consumer.open);

    NmToolkit::ImPlaybackSourceToolkit* source = nullptr;
    NmToolkit::ImData* first = nullptr;
    // The callback gives no data for this chain, and the result is false with and without forcing.
    // The open itself is still recorded, which is what the following checks use.
    EXPECT_FALSE(track.OpenTranscodingSource(&source, &first, c.forceTranscoding, true));
    ASSERT_EQ(3u, consumer.opened.size());
    // A picture without a size leaves the track at 1 x 1.
    const bool measured = c.width != 0 && c.height != 0;
    const std::string width = std::to_string(measured ? c.width : 1);
    const std::string height = std::to_string(measured ? c.height : 1);
    // Read from the inside out: the recording feeds the conditional decoder, then the resize, then
    // the JPEG encoder. The pass attributes must name the same size as the resize.
    EXPECT_EQ(Canonical(m_temp, "<toolkit type=\"source\"><provider>dxr</provider><config>"
                                "<jpeg_encoder quality=\"80\" non_bitmap_pass_through=\"true\">"
                                "<image_filled_resize height=\"" +
                                    height + "\" width=\"" + width + "\" pixel_aspect_ratio=\"" + c.ratioText +
                                    "\" non_bitmap_pass_through=\"true\"><conditional_video_decoder "
                                    "removable_masks_lifted=\"true\" pass_height=\"" +
                                    height + "\" pass_width=\"" + width + "\" pass_format=\"" + c.passFormat + "\">" +
                                    Nested +
                                    "</conditional_video_decoder></image_filled_resize></jpeg_encoder></config>"
                                    "</toolkit>"),
              Canonical(m_temp, consumer.opened[2]));
    // Unlike the probing sources, this one was handed out, so the test has to release it and
    // delete the first item.
    consumer.ReleaseSource(&source);
    delete first;

    // Passed by reference: the track takes numbers from here and leaves the next free one behind.
    uint64_t number = 1;
    EXPECT_EQ(WithUids(c.entries),
              TrackEntriesByTool(m_temp, [&](CmMatroskaEmitter& e) { track.WriteTrackEntries(e, number); }));
    // H.264 writes two entries, the second an MJPEG track overlaying the first, and so moves the
    // number from 1 to 3. A JPEG recording writes one and leaves 2.
    EXPECT_EQ(c.entries.find("Track number: 2") != std::string::npos ? 3u : 2u, number);
}

// The cases cover three choices. Type 10 gives H.264 with private data and a second track, while
// types 1 and 5 and a recording that is no vector give a lone MJPEG track. Forcing alters the
// chain alone. The aspect cases keep 704 x 576 and vary the ratio, so only the display width and
// the ratio text can differ between them.
INSTANTIATE_TEST_SUITE_P(
    Recordings, VideoTrackEntries,
    testing::Values(
        SmVideoCase{"H264", 10, 1280, 720, 1.0, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MPEG4/ISO/AVC; Codec's private data: size 23 (H.264 profile: Baseline "
                    "@L3.0); Pixel width: 1280; Pixel height: 720; Display width: 1280; Display height: 720; Display "
                    "unit: 3 (aspect ratio); Track; Track number: 2; Track UID: {track-2}; Track type: video; "
                    "\"Lacing\" flag: 0; Codec ID: V_MJPEG; Track overlay: 1; Pixel width: 1280; Pixel height: 720; "
                    "Display width: 1280; Display height: 720; Display unit: 3 (aspect ratio)",
                    "h264", "1"},
        SmVideoCase{"H264Forced", 10, 1280, 720, 1.0, true,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MPEG4/ISO/AVC; Codec's private data: size 23 (H.264 profile: Baseline "
                    "@L3.0); Pixel width: 1280; Pixel height: 720; Display width: 1280; Display height: 720; Display "
                    "unit: 3 (aspect ratio); Track; Track number: 2; Track UID: {track-2}; Track type: video; "
                    "\"Lacing\" flag: 0; Codec ID: V_MJPEG; Track overlay: 1; Pixel width: 1280; Pixel height: 720; "
                    "Display width: 1280; Display height: 720; Display unit: 3 (aspect ratio)",
                    "none", "1"},
        SmVideoCase{"JPEG", 1, 640, 480, 1.0, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 640; Pixel height: 480; Display width: 640; Display "
                    "height: 480; Display unit: 3 (aspect ratio)",
                    "jpeg", "1"},
        SmVideoCase{"PacketType5", 5, 640, 480, 1.0, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 640; Pixel height: 480; Display width: 640; Display "
                    "height: 480; Display unit: 3 (aspect ratio)",
                    "jpeg", "1"},
        SmVideoCase{"NotAVector", std::nullopt, 640, 480, 1.0, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 640; Pixel height: 480; Display width: 640; Display "
                    "height: 480; Display unit: 3 (aspect ratio)",
                    "jpeg", "1"},
        SmVideoCase{"PixelAspect", 1, 704, 576, 12.0 / 11.0, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 704; Pixel height: 576; Display width: 768; Display "
                    "height: 576; Display unit: 3 (aspect ratio)",
                    "jpeg", "1.0909090909091"},
        // A ratio that gives no display width (none at all, or one beyond the element's 32 bits)
        // leaves the pixels square.
        SmVideoCase{"AbsurdAspect", 1, 704, 576, 1e300, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 704; Pixel height: 576; Display width: 704; Display "
                    "height: 576; Display unit: 3 (aspect ratio)",
                    "jpeg", "1"},
        SmVideoCase{"NoAspect", 1, 704, 576, std::numeric_limits<double>::quiet_NaN(), false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 704; Pixel height: 576; Display width: 704; Display "
                    "height: 576; Display unit: 3 (aspect ratio)",
                    "jpeg", "1"},
        SmVideoCase{"NegativeAspect", 1, 704, 576, -2.0, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 704; Pixel height: 576; Display width: 704; Display "
                    "height: 576; Display unit: 3 (aspect ratio)",
                    "jpeg", "1"},
        SmVideoCase{"TinyAspect", 1, 704, 576, 1e-9, false,
                    "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum "
                    "cache: 1; Codec ID: V_MJPEG; Pixel width: 704; Pixel height: 576; Display width: 704; Display "
                    "height: 576; Display unit: 3 (aspect ratio)",
                    "jpeg", "1"},
        SmVideoCase{
            "NoPicture", 10, 0, 720, 1.0, false,
            "Track; Track number: 1; Track UID: {track-1}; Track type: video; \"Lacing\" flag: 0; Minimum cache: 1; "
            "Codec ID: V_MPEG4/ISO/AVC; Codec's private data: size 23 (H.264 profile: Baseline @L3.0); Pixel width: 1; "
            "Pixel height: 1; Display width: 1; Display height: 1; Display unit: 3 (aspect ratio); Track; Track "
            "number: 2; Track UID: {track-2}; Track type: video; \"Lacing\" flag: 0; Codec ID: V_MJPEG; Track overlay: "
            "1; Pixel width: 1; Pixel height: 1; Display width: 1; Display height: 1; Display unit: 3 (aspect ratio)",
            "h264", "1"}),
    [](const testing::TestParamInfo<SmVideoCase>& info) { return std::string(info.param.name); });

// Builds a packet whose format fields are what the tests look at; its 160 payload bytes are never
// filled in.
std::vector<uint8_t> AudioPacket(uint32_t codec, uint64_t rate, uint32_t channels, uint32_t bits, int64_t time)
{
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    EXPECT_TRUE(packet.Allocate(160));
    packet.SetCodec(codec);
    packet.SetSamplingRate(rate);
    packet.SetChannelCount(channels);
    packet.SetBitsPerSample(bits);
    packet.SetTimeStamp(NmTimeStamp::CmTimeStamp(time));
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
}

// A first packet and the format the source must derive from it. The rate, channels and bits
// describe the packet, not necessarily the entry: a packet outside the span leaves the defaults in
// force.
struct SmAudioCase
{
    const char* name;
    uint32_t codec;
    uint64_t rate;
    uint32_t channels;
    uint32_t bits;
    // The first packet's time; the span ends at 5000.
    int64_t time;
    // The packet comes as the first of a recorded group.
    bool grouped;
    // Ends up in the UID text, 3 giving "track-3". It is independent of the track number, which
    // the test sets to 4 throughout.
    uint64_t uidIndex;
    // What ProbeFormat must return once a configuration is set.
    bool probed;
    // Opened as recorded, or through the decoding chain.
    bool decoded;
    bool isDefault;
    std::string entry;
};

void PrintTo(const SmAudioCase& c, std::ostream* out)
{
    *out << c.name;
}

class AudioTrackEntries : public testing::TestWithParam<SmAudioCase>
{
protected:
    const NmTestSupport::CmTempDirectory m_temp;
};

// Probing and opening are separate steps here, each opening a source of its own: the probe reads
// the bare recording, and its outcome decides whether Open uses the recording or a decoding chain.
TEST_P(AudioTrackEntries, ProbeChainAndEntryFollowTheFirstPacket)
{
    const SmAudioCase& c = GetParam();
    // The configuration is ignored, so the probe and the later open both receive the same packet.
    CmRecordingConsumer consumer(
        [&](const std::string&) -> NmToolkit::ImData*
        {
            const std::vector<uint8_t> bytes = AudioPacket(c.codec, c.rate, c.channels, c.bits, c.time);
            if (!c.grouped)
                return new NmToolkitTest::CmTestVector(bytes, 42, c.time);
            // The outer vector has no bytes of its own and only holds the packet, so the source
            // must look inside the group to find a format.
            auto packet = std::make_shared<NmToolkitTest::CmTestVector>(bytes, 42, c.time);
            return new NmToolkitTest::CmTestVector({}, 0, c.time, {packet});
        });
    NmToolkit::CmAudioSource source(&consumer, c.uidIndex);
    // Probing without a configuration fails quietly and opens nothing.
    EXPECT_FALSE(source.ProbeFormat(NmTimeStamp::CmTimeStamp(5000)));
    EXPECT_TRUE(consumer.opened.empty());
    source.SetConfiguration(Nested);
    EXPECT_EQ(c.probed, source.ProbeFormat(NmTimeStamp::CmTimeStamp(5000)));
    EXPECT_EQ((std::vector<std::string>{Nested}), consumer.opened);
    EXPECT_EQ(0, consumer.open);

    NmToolkit::ImPlaybackSourceToolkit* toolkit = nullptr;
    NmToolkit::ImData* first = nullptr;
    source.Open(&toolkit, &first);
    ASSERT_EQ(2u, consumer.opened.size());
    EXPECT_NE(nullptr, first);
    consumer.ReleaseSource(&toolkit);
    delete first;
    // G.711 and PCM are expected to go through the decoder, as is a source whose probe found
    // nothing; both AAC variants are opened as recorded.
    if (c.decoded)
    {
        // A stream prints 11025 as "11025" whatever arithmetic type the getter returns, where
        // std::to_string would add six decimals to a floating-point value.
        std::ostringstream rate;
        rate << source.GetSamplingFrequency();
        // The expected attributes come from the getters, which ties the chain to the format the
        // track entry states.
        EXPECT_EQ(Canonical(m_temp, "<toolkit type=\"source\"><provider>dxr</provider><config><audio_decoder "
                                    "bits_per_sample=\"" +
                                        std::to_string(source.GetBitsPerSample()) + "\" sampling_rate=\"" + rate.str() +
                                        "\" channels=\"" + std::to_string(source.GetChannels()) + "\">" + Nested +
                                        "</audio_decoder></config></toolkit>"),
                  Canonical(m_temp, consumer.opened[1]));
        // The canonical comparison can't see spelling, so this pins the raw text: channels first,
        // spaces around the equals sign and single quotes.
        EXPECT_NE(std::string::npos, consumer.opened[1].find("<audio_decoder channels = '"));
    }
    else
        EXPECT_EQ(Nested, consumer.opened[1]);

    // Without this call the entry carries a default flag of 0.
    if (c.isDefault)
        source.SetDefaultTrack();
    source.SetTrackNumber(4);
    EXPECT_EQ(4u, source.GetTrackNumber());
    EXPECT_EQ(WithUids(c.entry), TrackEntriesByTool(m_temp, [&](CmMatroskaEmitter& e) { source.WriteTrackEntry(e); }));
}

// The span's end is inclusive: the PCM group at 5000 is still probed, while the packet at 5001 is
// not. That last case carries AAC at 16000 Hz stereo, yet its entry is PCM at 8000 Hz, one channel
// and 16 bits, the format used when nothing was found. Only the AAC entries have private data.
INSTANTIATE_TEST_SUITE_P(
    FirstPackets, AudioTrackEntries,
    testing::Values(
        SmAudioCase{
            "G711", NmMediaProcessing::AudioCodecG711, 8000, 1, 16, 1000, false, 3, true, true, true,
            "Track; Track number: 4; Track UID: {track-3}; Track type: audio; \"Default track\" flag: 1; \"Lacing\" "
            "flag: 0; Codec ID: A_PCM/INT/LIT; Sampling frequency: 8000; Channels: 1; Bit depth: 16"},
        SmAudioCase{
            "AAC", NmMediaProcessing::AudioCodecMPEG4AAC, 16000, 2, 16, 1000, true, 4, true, false, false,
            "Track; Track number: 4; Track UID: {track-4}; Track type: audio; \"Default track\" flag: 0; \"Lacing\" "
            "flag: 0; Codec ID: A_AAC/MPEG4/LC; Codec's private data: size 2; Sampling frequency: 16000; Channels: 2; "
            "Bit depth: 16"},
        SmAudioCase{
            "MPEG2AAC", NmMediaProcessing::AudioCodecMPEG2AAC, 48000, 2, 16, 1000, false, 5, true, false, false,
            "Track; Track number: 4; Track UID: {track-5}; Track type: audio; \"Default track\" flag: 0; \"Lacing\" "
            "flag: 0; Codec ID: A_AAC/MPEG2/LC; Codec's private data: size 2; Sampling frequency: 48000; Channels: 2; "
            "Bit depth: 16"},
        SmAudioCase{
            "PCMGroup", NmMediaProcessing::AudioCodecPCM, 11025, 2, 8, 5000, true, 5, true, true, false,
            "Track; Track number: 4; Track UID: {track-5}; Track type: audio; \"Default track\" flag: 0; \"Lacing\" "
            "flag: 0; Codec ID: A_PCM/INT/LIT; Sampling frequency: 11025; Channels: 2; Bit depth: 8"},
        SmAudioCase{
            "AfterTheSpan", NmMediaProcessing::AudioCodecMPEG4AAC, 16000, 2, 16, 5001, false, 3, false, true, false,
            "Track; Track number: 4; Track UID: {track-3}; Track type: audio; \"Default track\" flag: 0; \"Lacing\" "
            "flag: 0; Codec ID: A_PCM/INT/LIT; Sampling frequency: 8000; Channels: 1; Bit depth: 16"}),
    [](const testing::TestParamInfo<SmAudioCase>& info) { return std::string(info.param.name); });
TEST(MatroskaTracks, WithoutConfigurationNothingOpensAndNothingIsWritten)
{
    CmRecordingConsumer consumer([](const std::string&) { return nullptr; });
    NmToolkit::CmVideoTrack video(&consumer);
    NmToolkit::CmAudioSource audio(&consumer, 3);
    // The codec name before any probing.
    EXPECT_EQ("jpeg", video.GetCodecName());
    NmToolkit::ImPlaybackSourceToolkit* source = nullptr;
    NmToolkit::ImData* first = nullptr;
    EXPECT_FALSE(video.OpenTranscodingSource(&source, &first, false, false));
    audio.Open(&source, &first);
    // One pointer serves both opens, so it stays null only if neither track set it.
    EXPECT_EQ(nullptr, source);
    NmToolkitTest::CmLoggingEmitter emitter;
    uint64_t number = 1;
    video.WriteTrackEntries(emitter, number);
    audio.WriteTrackEntry(emitter);
    // No number is used up when no entry is written, so a following track would still get 1.
    EXPECT_EQ(1u, number);
    EXPECT_EQ(0u, emitter.GetPosition());
    EXPECT_TRUE(consumer.opened.empty());
}

// An error while a track looks at its source leaves that source released.
TEST(MatroskaTracks, OpeningErrorsPassAndReleaseTheSource)
{
    // Throws from inside the open, with the first nine characters of the configuration as the
    // message.
    CmRecordingConsumer consumer([](const std::string& configuration) -> NmToolkit::ImData*
                                 { throw std::runtime_error(configuration.substr(0, 9)); });
    NmToolkit::CmVideoTrack video(&consumer);
    // The video track opens its source while being configured, but the audio source not before
    // ProbeFormat, hence the different places of the two expectations.
    EXPECT_THROW(video.SetConfiguration(Nested), std::runtime_error);
    NmToolkit::CmAudioSource audio(&consumer, 3);
    audio.SetConfiguration(Nested);
    EXPECT_THROW(audio.ProbeFormat(NmTimeStamp::CmTimeStamp(5000)), std::runtime_error);
    // One open each: the error in the video track's codec look also keeps it from going on to
    // decode a picture.
    EXPECT_EQ(2u, consumer.opened.size());
    EXPECT_EQ(0, consumer.open);
}

// Pins the order of the virtual methods. Declaring a new one in between, or moving one, shifts the
// slots after it and fails here.
TEST(MatroskaTracks, OperationsKeepTheirSlots)
{
    using NmTestSupport::Slot;
    using NmTestSupport::SlotOf;
    using NmToolkit::CmAudioSource;
    EXPECT_EQ(Slot(1), SlotOf(&CmAudioSource::SetConfiguration));
    NmTestSupport::ExpectConsecutive(
        "CmAudioSource", {SlotOf(&CmAudioSource::SetConfiguration), SlotOf(&CmAudioSource::ProbeFormat),
                          SlotOf(&CmAudioSource::WriteTrackEntry), SlotOf(&CmAudioSource::Open),
                          SlotOf(&CmAudioSource::GetSamplingFrequency), SlotOf(&CmAudioSource::GetBitsPerSample),
                          SlotOf(&CmAudioSource::GetChannels), SlotOf(&CmAudioSource::GetBitRate),
                          SlotOf(&CmAudioSource::SetTrackNumber), SlotOf(&CmAudioSource::GetTrackNumber)});
    EXPECT_EQ(0, SlotOf(&NmToolkit::ImSourceConsumer::OpenSource));
    EXPECT_EQ(1, SlotOf(&NmToolkit::ImSourceConsumer::ReleaseSource));
}
} // namespace
