#include "Toolkits/Storage/Matroska/MKVExportTestSupport.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/FixtureScript.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using namespace NmExportTest;
using NmChainTest::CmProbeService;
using NmChainTest::EncodeItems;
using NmChainTest::SmCodedItems;

constexpr int64_t SpanBegin = T0;
constexpr int64_t SpanEnd = T0 + 60'000;

// Audio stream packets of ffmpeg-made audio (testdata/Audio/make_decoder_packets.py): "mulaw"
// 20 ms each, stamped from T0.
const NmTestSupport::CmTempDirectory& AudioFolder()
{
    static const NmTestSupport::CmTempDirectory folder;
    static const bool made = NmTestSupport::FillFromFixtureScript(folder, "testdata/Audio/make_decoder_packets.py",
                                                                  {"testdata/GenericByteData/make_packets.py"});
    (void)made;
    return folder;
}

// Recorded groups of ten packets of an audio kind, packet i at T0 + i x `length`.
std::string AudioItems(const std::string& kind, int64_t length, size_t packets)
{
    std::string xml;
    for (size_t first = 0; first < packets; first += 10)
    {
        std::string frames;
        std::string payloads;
        for (size_t i = first; i < first + 10 && i < packets; ++i)
        {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%03zu.bin", kind.c_str(), i);
            frames += (i == first ? "" : " ") + std::to_string(T0 + static_cast<int64_t>(i) * length);
            payloads += (i == first ? "" : " ") + (AudioFolder() / name);
        }
        xml += "<item kind=\"audio\" begin=\"" + std::to_string(T0 + static_cast<int64_t>(first) * length) +
               "\" end=\"" + std::to_string(T0 + static_cast<int64_t>(std::min(first + 10, packets)) * length) +
               "\" frames=\"" + frames + "\" payload=\"" + payloads + "\"/>";
    }
    return xml;
}

struct SmCoded
{
    const char* size;
    int frames;
    const char* encode;
    const char* format;
    uint32_t codec;
    // The recorded block type of a group; 0 for pictures recorded one by one.
    uint32_t block;
    // Groups begin at IDR pictures only (EncodeItems).
    bool keysAtIdr = false;
};

const std::map<std::string, SmCoded> Coded = {
    {"h264_1080p", {"1920x1080", 50, "-c:v libx264 -preset ultrafast -bf 0 -g 25", "h264", 10, 10}},
    {"h264", {"320x240", 50, "-c:v libx264 -bf 0 -g 25", "h264", 10, 10}},
    {"h264_small", {"176x144", 25, "-c:v libx264 -bf 0 -g 25", "h264", 10, 10}},
    {"h265",
     {"320x240", 50, "-c:v libx265 -x265-params log-level=none:keyint=25:bframes=0:repeat-headers=1:open-gop=0", "hevc",
      14, 13}},
    // x265's open GOPs: every group after the first begins at a CRA picture.
    {"h265_open", {"320x240", 40, "-c:v libx265 -x265-params log-level=none:keyint=10", "hevc", 14, 13}},
    {"h265_open_at_idr", {"320x240", 40, "-c:v libx265 -x265-params log-level=none:keyint=10", "hevc", 14, 13, true}},
    {"h265_closed", {"320x240", 40, "-c:v libx265 -x265-params log-level=none:keyint=8:open-gop=0", "hevc", 14, 13}},
    // Groups that begin at recovery points: intra pictures with open GOPs, P pictures with intra
    // refresh.
    {"h264_open", {"320x240", 40, "-c:v libx264 -g 10 -bf 2 -x264-params open-gop=1", "h264", 10, 10}},
    {"h264_open_at_idr", {"320x240", 40, "-c:v libx264 -g 8 -bf 3 -x264-params open-gop=1", "h264", 10, 10, true}},
    {"h264_refresh", {"320x240", 40, "-c:v libx264 -g 10 -x264-params intra-refresh=1", "h264", 10, 10}},
    {"h264_refresh_at_idr", {"320x240", 40, "-c:v libx264 -g 10 -x264-params intra-refresh=1", "h264", 10, 10, true}},
    {"mpeg4", {"320x240", 50, "-c:v mpeg4 -g 25 -bf 0", "m4v", 4, 4}},
    {"mjpeg", {"320x240", 10, "-c:v mjpeg -q:v 4 -pix_fmt yuvj420p", "mjpeg", 0, 0}},
    {"av1", {"320x240", 50, "-c:v libaom-av1 -usage realtime -cpu-used 8 -g 25 -b:v 300k", "obu", 15, 14}},
};

const SmCodedItems& Encoded(const std::string& name)
{
    static std::map<std::string, SmCodedItems> made;
    if (!made.contains(name))
    {
        const SmCoded& c = Coded.at(name);
        made.emplace(name, EncodeItems(c.size, c.frames, c.encode, c.format, c.codec, 0, c.keysAtIdr));
    }
    return made.at(name);
}

// The recording of a coded stream with packet i at times[i]: groups of pictures in recorded
// blocks, or JPEG pictures one by one.
std::string VideoItems(const std::string& name, const std::vector<int64_t>& times, const std::string& extra = "")
{
    const SmCoded& c = Coded.at(name);
    const SmCodedItems& coded = Encoded(name);
    if (c.block == 0)
    {
        std::string xml;
        for (size_t i = 0; i < coded.files.size(); ++i)
            xml += "<item kind=\"video\" begin=\"" + std::to_string(times[i]) + "\" end=\"" + std::to_string(times[i]) +
                   "\" payload=\"" + coded.files[i] + "\" " + extra + "/>";
        return xml;
    }
    return GroupItems(coded, times, "block=\"" + std::to_string(c.block) + "\" " + extra);
}

std::vector<int64_t> Relative(const std::vector<int64_t>& times, int64_t base)
{
    std::vector<int64_t> relative;
    for (const int64_t time : times)
        relative.push_back(time - base);
    return relative;
}

std::vector<std::string> FileMd5s(const std::vector<std::string>& files)
{
    std::vector<std::string> sums;
    for (const std::string& file : files)
    {
        int status = -1;
        const std::string line = NmTestSupport::CommandOutput("md5sum " + NmTestSupport::ShellQuoted(file), &status);
        sums.push_back(line.substr(0, line.find(' ')));
    }
    return sums;
}

// The MD5 sums of track 1's blocks as ffmpeg reads them, unchanged.
std::vector<std::string> PacketMd5s(const std::string& path)
{
    int status = -1;
    std::istringstream lines(NmTestSupport::CommandOutput(
        "ffmpeg -v error -nostdin -i " + NmTestSupport::ShellQuoted(path) + " -map 0:v:0 -c copy -f framemd5 - 2>&1",
        &status));
    std::vector<std::string> sums;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            sums.push_back(line.substr(line.rfind(',') + 2));
    return sums;
}

class MKVExport : public testing::Test
{
protected:
    std::string Configuration(const std::string& tracks, const std::string& more = "", int64_t begin = SpanBegin,
                              int64_t end = SpanEnd) const
    {
        return ExportConfiguration(m_file, begin, end, tracks, more);
    }

    CmProbeService m_service;
    const NmTestSupport::CmTempDirectory m_temp;
    // In a folder the export makes.
    const std::string m_file = m_temp / "made/export.mkv";
};

struct SmCodecCase
{
    const char* name;
    const char* video;
    // Audio tracks: kind, packet length in ms, packet count.
    std::vector<std::tuple<std::string, int64_t, size_t>> audio;
    const char* codecs;
    // force_transcoding: every picture goes out as JPEG on track 2.
    bool forced = false;
};

void PrintTo(const SmCodecCase& c, std::ostream* out)
{
    *out << c.name;
}

class MKVExportCodecs : public MKVExport, public testing::WithParamInterface<SmCodecCase>
{
};

// Every block at its recorded time relative to the span's begin, one cue per recorded item on
// a cluster of its time, and every tool reads the file.
TEST_P(MKVExportCodecs, ToolsReadEveryItemAtItsRecordedTime)
{
    const SmCodecCase& c = GetParam();
    const SmCodedItems& video = Encoded(c.video);
    std::string tracks = Track("video", "<recording>" + VideoItems(c.video, video.times) + "</recording>");
    size_t groups = 0;
    for (const bool key : video.keys)
        groups += key ? 1 : 0;
    for (const auto& [kind, length, packets] : c.audio)
        tracks += Track("audio", "<recording>" + AudioItems(kind, length, packets) + "</recording>");
    CmExportUnderTest exporter(Configuration(tracks, c.forced ? "<force_transcoding/>" : ""));
    ASSERT_EQ(0, exporter.Export());
    EXPECT_EQ(100, exporter->GetProgress(nullptr));

    EXPECT_EQ("", ToolComplaints(m_file));
    EXPECT_EQ(std::string(c.codecs) + "\n", TrackCodecs(m_file));
    const SmLayout layout = ReadLayout(m_file);
    ExpectIndexesLand(layout);
    EXPECT_EQ(std::to_string(SpanEnd - SpanBegin), layout.duration);
    const std::vector<int64_t> times = Relative(video.times, SpanBegin);
    const uint64_t track = c.forced ? 2 : 1;
    const std::string stream = c.forced ? "v:1" : "v:0";
    EXPECT_EQ(times, layout.BlockTimes(track));
    EXPECT_EQ(times, PacketTimes(m_file, stream));
    if (c.forced)
    {
        EXPECT_TRUE(layout.BlockTimes(1).empty());
    }
    // Cue points of the recorded tracks; the mix adds its own.
    std::map<uint64_t, size_t> cues;
    for (const auto& cue : layout.cues)
        ++cues[cue.track];
    EXPECT_EQ(c.forced ? video.files.size() : groups, cues[track]);
    for (size_t a = 0; a < c.audio.size(); ++a)
        EXPECT_EQ((std::get<2>(c.audio[a]) + 9) / 10, cues[layout.tracks.size() - c.audio.size() + a + 1]);
    int status = -1;
    EXPECT_EQ(std::to_string(video.files.size()) + "\n",
              NmTestSupport::CommandOutput("ffprobe -v error -count_frames -select_streams " + stream +
                                               " -show_entries stream=nb_read_frames -of csv=p=0 " +
                                               NmTestSupport::ShellQuoted(m_file),
                                           &status));
    if (c.forced)
        return;
    // Passed through: track 1 decodes to the recorded pictures, and bare pictures keep their bytes.
    EXPECT_EQ(NmTestSupport::FrameMd5s(video.stream->m_path, "yuv420p"), NmTestSupport::FrameMd5s(m_file, "yuv420p"));
    if (Coded.at(c.video).block == 0)
    {
        EXPECT_EQ(FileMd5s(video.files), PacketMd5s(m_file));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, MKVExportCodecs,
    testing::Values(SmCodecCase{"H264_1080pForced", "h264_1080p", {}, "V_MPEG4/ISO/AVC V_MJPEG", true},
                    SmCodecCase{"H264_1080p", "h264_1080p", {}, "V_MPEG4/ISO/AVC V_MJPEG"},
                    SmCodecCase{"H265", "h265", {}, "V_MPEGH/ISO/HEVC V_MJPEG"},
                    SmCodecCase{"H265OpenGOP", "h265_open", {}, "V_MPEGH/ISO/HEVC V_MJPEG"},
                    SmCodecCase{"H265OpenGOPAtIDR", "h265_open_at_idr", {}, "V_MPEGH/ISO/HEVC V_MJPEG"},
                    SmCodecCase{"H265ClosedGOP", "h265_closed", {}, "V_MPEGH/ISO/HEVC V_MJPEG"},
                    SmCodecCase{"H264OpenGOP", "h264_open", {}, "V_MPEG4/ISO/AVC V_MJPEG"},
                    SmCodecCase{"H264OpenGOPAtIDR", "h264_open_at_idr", {}, "V_MPEG4/ISO/AVC V_MJPEG"},
                    SmCodecCase{"H264IntraRefresh", "h264_refresh", {}, "V_MPEG4/ISO/AVC V_MJPEG"},
                    SmCodecCase{"H264IntraRefreshAtIDR", "h264_refresh_at_idr", {}, "V_MPEG4/ISO/AVC V_MJPEG"},
                    SmCodecCase{"MPEG4", "mpeg4", {}, "V_MPEG4/ISO/ASP V_MJPEG"},
                    SmCodecCase{"MJPEG", "mjpeg", {}, "V_MJPEG"}, SmCodecCase{"AV1", "av1", {}, "V_AV1 V_MJPEG"},
                    SmCodecCase{"G711", "mpeg4", {{"mulaw", 20, 50}}, "V_MPEG4/ISO/ASP V_MJPEG A_PCM/INT/LIT"},
                    SmCodecCase{"TwoG711Mixed",
                                "mpeg4",
                                {{"mulaw", 20, 50}, {"mulaw", 20, 30}},
                                "V_MPEG4/ISO/ASP V_MJPEG A_PCM/INT/LIT A_PCM/INT/LIT A_PCM/INT/LIT"}),
    [](const testing::TestParamInfo<SmCodecCase>& info) { return std::string(info.param.name); });

// Two clips of 320 x 240 with one of 176 x 144 joined between them, stamped one after another.
struct SmJoinedClips
{
    std::string recording;
    // Relative to the span's begin.
    std::vector<int64_t> large;
    std::vector<int64_t> small;
};

const SmJoinedClips& JoinedClips()
{
    static const SmJoinedClips joined = []
    {
        const SmCoded& c = Coded.at("h264");
        const SmCodedItems& first = Encoded("h264");
        static const SmCodedItems other = EncodeItems("176x144", 25, c.encode, c.format, c.codec, 2000);
        static const SmCodedItems last = EncodeItems(c.size, 25, c.encode, c.format, c.codec, 3000);
        const std::string block = "block=\"10\"";
        SmJoinedClips clips;
        clips.recording = "<recording>" + GroupItems(first, first.times, block) +
                          GroupItems(other, other.times, block) + GroupItems(last, last.times, block) + "</recording>";
        clips.large = Relative(first.times, SpanBegin);
        for (const int64_t time : Relative(last.times, SpanBegin))
            clips.large.push_back(time);
        clips.small = Relative(other.times, SpanBegin);
        return clips;
    }();
    return joined;
}

// ffprobe's "width,height,frames" of a video stream.
std::string DecodedStream(const std::string& path, const std::string& stream)
{
    int status = -1;
    return NmTestSupport::CommandOutput("ffprobe -v error -count_frames -select_streams " + stream +
                                            " -show_entries stream=width,height,nb_read_frames -of csv=p=0 " +
                                            NmTestSupport::ShellQuoted(path),
                                        &status);
}

// With force_transcoding every picture of the joined clips goes out as a 320 x 240 JPEG on
// track 2 at its recorded time; track 1 keeps its entry and no block.
TEST_F(MKVExport, ForcedTranscodingPutsJoinedClipsOnTrack2)
{
    const SmJoinedClips& clips = JoinedClips();
    std::vector<int64_t> all = clips.large;
    all.insert(all.end(), clips.small.begin(), clips.small.end());
    std::sort(all.begin(), all.end());
    CmExportUnderTest exporter(Configuration(Track("video", clips.recording), "<force_transcoding/>"));
    ASSERT_EQ(0, exporter.Export());

    EXPECT_EQ("", ToolComplaints(m_file));
    EXPECT_EQ("V_MPEG4/ISO/AVC V_MJPEG\n", TrackCodecs(m_file));
    const SmLayout layout = ReadLayout(m_file);
    ExpectIndexesLand(layout);
    EXPECT_TRUE(layout.BlockTimes(1).empty());
    EXPECT_EQ(all, layout.BlockTimes(2));
    EXPECT_EQ(all, PacketTimes(m_file, "v:1"));
    EXPECT_EQ("320,240,100\n", DecodedStream(m_file, "v:1"));
}

// Passed through, the clips of the track's size stay on track 1 and decode to their recorded
// pictures; the other clip's pictures arrive as 320 x 240 JPEG on track 2, each at its time.
TEST_F(MKVExport, ClipOfAnotherSizeGoesOutAsJPEGOnTrack2)
{
    const SmJoinedClips& clips = JoinedClips();
    CmExportUnderTest exporter(Configuration(Track("video", clips.recording)));
    ASSERT_EQ(0, exporter.Export());

    EXPECT_EQ("", ToolComplaints(m_file));
    EXPECT_EQ("V_MPEG4/ISO/AVC V_MJPEG\n", TrackCodecs(m_file));
    const SmLayout layout = ReadLayout(m_file);
    ExpectIndexesLand(layout);
    EXPECT_EQ(clips.large, layout.BlockTimes(1));
    EXPECT_EQ(clips.small, layout.BlockTimes(2));
    EXPECT_EQ(clips.small, PacketTimes(m_file, "v:1"));
    EXPECT_EQ("320,240,75\n", DecodedStream(m_file, "v:0"));
    EXPECT_EQ("320,240,25\n", DecodedStream(m_file, "v:1"));
}

// The recording of a coded stream from group `first` on; the groups from `masked` on carry a
// privacy mask.
std::string MaskedRecording(const std::string& name, size_t first, size_t masked)
{
    const SmCoded& c = Coded.at(name);
    const std::string xml = GroupItems(Encoded(name), Encoded(name).times, "block=\"" + std::to_string(c.block) + "\"");
    std::string recording;
    size_t group = 0;
    for (size_t at = xml.find("<item"); at != std::string::npos; ++group)
    {
        const size_t next = xml.find("<item", at + 1);
        std::string item = xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (group >= masked)
            item.insert(item.rfind("/>"), " mask=\"7\" grid=\"2x2;10;01\"");
        if (group >= first)
            recording += item;
        at = next;
    }
    return "<recording>" + recording + "</recording>";
}

// The number of pictures ffmpeg decodes of the stream's bytes from packet `first` on.
size_t DirectlyDecoded(const SmCodedItems& coded, size_t first, const std::string& path)
{
    const NmTestSupport::SmEncodedStream& s = *coded.stream;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = first; i < s.m_packets.size(); ++i)
        out.write(reinterpret_cast<const char*>(s.Data(i)), static_cast<std::streamsize>(s.Size(i)));
    out.close();
    return NmTestSupport::FrameMd5s(path, "yuv420p").size();
}

struct SmMaskedCase
{
    const char* name;
    const char* video;
    // The recording begins at this group; the groups from `masked` on carry a privacy mask.
    size_t first;
    size_t masked;
};

// Masked groups are decoded, masked and re-encoded as JPEG on track 2: every picture that ffmpeg
// decodes of the recording is in the file at its time, the groups before the mask pass on track
// 1. The leading pictures of an open group decode from the group before it when the recording
// holds that group, passed or masked; without it the decoder drops them, as ffmpeg does.
TEST_F(MKVExport, MaskedGroupsGoOutAsJPEGWithEveryPicture)
{
    const SmMaskedCase cases[] = {
        {"H.265 open GOPs", "h265_open", 0, 0},
        {"H.265 open GOPs, the first group passed", "h265_open", 0, 1},
        {"H.265 open GOPs from a CRA picture", "h265_open", 1, 1},
        {"H.265 closed GOPs", "h265_closed", 0, 0},
        {"H.264 open GOPs", "h264_open", 0, 0},
        {"H.264 open GOPs from a recovery point", "h264_open", 1, 1},
        {"H.264 open GOPs cut at IDR pictures", "h264_open_at_idr", 0, 0},
        {"H.264 intra refresh", "h264_refresh", 0, 0},
        {"H.264 intra refresh, the first group passed", "h264_refresh", 0, 1},
    };
    for (const SmMaskedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SmCodedItems& video = Encoded(c.video);
        const std::vector<size_t> starts = video.GroupStarts();
        ASSERT_LT(c.masked, starts.size());
        const size_t masked = starts[c.masked];
        std::vector<int64_t> passed(video.times.begin() + static_cast<long>(starts[c.first]),
                                    video.times.begin() + static_cast<long>(masked));
        std::vector<int64_t> transcoded(video.times.begin() + static_cast<long>(masked), video.times.end());
        std::sort(transcoded.begin(), transcoded.end());
        // Pictures before the recording's first key frame need the group before it.
        if (c.first > 0)
            std::erase_if(transcoded, [&](int64_t time) { return time < video.times[starts[c.first]]; });
        std::filesystem::remove(m_file);
        CmExportUnderTest exporter(Configuration(Track("video", MaskedRecording(c.video, c.first, c.masked))));
        ASSERT_EQ(0, exporter.Export());

        EXPECT_EQ("", ToolComplaints(m_file));
        const SmLayout layout = ReadLayout(m_file);
        ExpectIndexesLand(layout);
        EXPECT_EQ(Relative(passed, SpanBegin), layout.BlockTimes(1));
        EXPECT_EQ(Relative(transcoded, SpanBegin), layout.BlockTimes(2));
        EXPECT_EQ(Relative(transcoded, SpanBegin), PacketTimes(m_file, "v:1"));
        EXPECT_EQ("320,240," + std::to_string(transcoded.size()) + "\n", DecodedStream(m_file, "v:1"));
        EXPECT_EQ(DirectlyDecoded(video, starts[c.first], m_temp / ("direct." + std::string(Coded.at(c.video).format))),
                  passed.size() + transcoded.size());
    }
}

// ffmpeg decodes the exported AAC track to what it decodes of the recorded ADTS frames.
TEST_F(MKVExport, AACTrackDecodesAsTheRecording)
{
    size_t packets = 0;
    while (std::filesystem::exists(
        AudioFolder() / ("aac_" + std::string(packets < 10 ? "00" : "0") + std::to_string(packets) + ".bin")))
        ++packets;
    ASSERT_GT(packets, 10U);
    const SmCodedItems& video = Encoded("mpeg4");
    CmExportUnderTest exporter(
        Configuration(Track("video", "<recording>" + VideoItems("mpeg4", video.times) + "</recording>") +
                      Track("audio", "<recording>" + AudioItems("aac", 64, packets) + "</recording>")));
    ASSERT_EQ(0, exporter.Export());

    EXPECT_EQ("", ToolComplaints(m_file));
    EXPECT_EQ("V_MPEG4/ISO/ASP V_MJPEG A_AAC/MPEG4/LC\n", TrackCodecs(m_file));
    const std::string md5 = " -map 0:a:0 -c:a pcm_s16le -f md5 - 2>&1";
    const std::string recorded =
        NmTestSupport::CommandOutput("ffmpeg -v error -nostdin -f s16le -ar 16000 -ac 1 -i " +
                                     NmTestSupport::ShellQuoted(AudioFolder() / "aac.s16") + md5);
    EXPECT_EQ(recorded,
              NmTestSupport::CommandOutput("ffmpeg -v error -nostdin -i " + NmTestSupport::ShellQuoted(m_file) + md5));
}

// A group of pictures 90 s long at one frame a second: block offsets from the cluster's start
// would pass what 16 bits hold, so the group goes on in further clusters without cue points and
// every frame keeps its recorded time.
TEST_F(MKVExport, LongGroupKeepsItsRecordedTimes)
{
    static const SmCodedItems coded = EncodeItems("320x240", 90, "-c:v mpeg4 -g 90 -bf 0", "m4v", 4);
    ASSERT_EQ(1, std::count(coded.keys.begin(), coded.keys.end(), true));
    std::vector<int64_t> times;
    for (size_t i = 0; i < coded.files.size(); ++i)
        times.push_back(T0 + 1000 * static_cast<int64_t>(i));
    CmExportUnderTest exporter(
        Configuration(Track("video", "<recording>" + GroupItems(coded, times, "block=\"4\"") + "</recording>"), "", T0,
                      T0 + 100'000));
    ASSERT_EQ(0, exporter.Export());

    EXPECT_EQ("", ToolComplaints(m_file));
    const SmLayout layout = ReadLayout(m_file);
    ExpectIndexesLand(layout);
    const std::vector<int64_t> expected = Relative(times, T0);
    EXPECT_EQ(expected, layout.BlockTimes(1));
    EXPECT_EQ(expected, PacketTimes(m_file, "v:0"));
    EXPECT_EQ(std::vector<int64_t>({0, 33'000, 66'000}), layout.clusters);
    ASSERT_EQ(1u, layout.cues.size());
    EXPECT_EQ(0, layout.cues[0].time);
    int status = -1;
    RunTool("mkvextract " + NmTestSupport::ShellQuoted(m_file) +
                " timestamps_v2 0:" + NmTestSupport::ShellQuoted(m_temp / "times.txt"),
            status);
    ASSERT_EQ(0, status);
    std::ifstream in(m_temp / "times.txt");
    std::vector<int64_t> extracted;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            extracted.push_back(std::llround(std::stod(line)));
    // The last line is where the last frame ends.
    ASSERT_FALSE(extracted.empty());
    extracted.pop_back();
    EXPECT_EQ(expected, extracted);
}

// The MPEG-4 recording of 50 frames (two groups) at 40 ms from T0.
std::string Mpeg4Recording(const std::string& secondGroup = "")
{
    const SmCodedItems& coded = Encoded("mpeg4");
    std::string xml = GroupItems(coded, coded.times, "block=\"4\"");
    if (!secondGroup.empty())
    {
        const size_t second = xml.find("<item", 1);
        xml.insert(xml.find("/>", second), " " + secondGroup);
    }
    return "<recording>" + xml + "</recording>";
}

struct SmStopCase
{
    const char* name;
    // Before the export: "stop true", "stop false", "break", "none".
    std::string before;
    std::string tracks;
    int first;
    // The second export's result.
    int second;
    bool file;
};

TEST_F(MKVExport, RunsEndAsTheirRequestsSay)
{
    const std::string video = Track("video", Mpeg4Recording());
    const std::string audio = Track("audio", "<recording>" + AudioItems("mulaw", 20, 20) + "</recording>");
    const std::vector<SmStopCase> cases = {
        {"audio only", "none", audio, 1, 1, true},
        {"kept stop", "stop true", video, 2, 2, true},
        {"discarding stop", "stop false", video, 2, 2, false},
        {"break", "break", video, -1, 0, true},
    };
    for (const SmStopCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_temp / "made");
        CmExportUnderTest exporter(Configuration(c.tracks));
        if (c.before == "stop true" || c.before == "stop false")
            exporter->Stop(c.before == "stop true");
        if (c.before == "break")
        {
            exporter->Break();
            EXPECT_THROW(exporter.Export(), NmToolkit::ImBreakError);
        }
        else
            EXPECT_EQ(c.first, exporter.Export());
        EXPECT_EQ(c.second, exporter.Export());
        ASSERT_EQ(c.file, std::filesystem::exists(m_file));
        if (!c.file)
            continue;
        const SmLayout layout = ReadLayout(m_file);
        if (c.first == 1)
        {
            // Header, information and the audio track's entry, and no cluster after them; ended
            // and indexed, so that the tools read a file without data.
            EXPECT_EQ(std::vector<std::string>({"1 2 A_PCM/INT/LIT"}), layout.tracks);
            EXPECT_TRUE(layout.clusters.empty());
            // ffprobe reads no file without clusters, mkvmerge's own included; mkvinfo sees the
            // segment's size and the seek head's positions.
            EXPECT_EQ("", ToolComplaints(m_file, EmWritten::Empty));
            ExpectIndexesLand(layout);
            int status = -1;
            const std::string info = RunTool("mkvinfo -v -v " + NmTestSupport::ShellQuoted(m_file), status);
            std::smatch segment;
            ASSERT_TRUE(std::regex_search(info, segment, std::regex("\\+ Segment: size ([0-9]+) at ([0-9]+)"))) << info;
            // The segment's ID and its eight-byte size, then its content up to the file's end.
            EXPECT_EQ(std::filesystem::file_size(m_file), std::stoull(segment[1]) + std::stoull(segment[2]) + 12);
            continue;
        }
        EXPECT_EQ("", ToolComplaints(m_file, c.second == 0 ? EmWritten::Whole : EmWritten::Empty));
        ExpectIndexesLand(layout);
        EXPECT_EQ(c.second == 0 ? 50u : 0u, layout.blocks.size());
    }
}

// An item marked "Export_Disallowed" ends the export before it is written; what was written
// before it stays readable.
TEST_F(MKVExport, RefusedItemEndsTheExportBeforeIt)
{
    CmExportUnderTest exporter(Configuration(Track("video", Mpeg4Recording("flags=\"Export_Disallowed\""))));
    try
    {
        exporter.Export();
        ADD_FAILURE() << "the export ran through";
    }
    catch (const NmToolkit::ImAuthorizationError& error)
    {
        EXPECT_EQ(3, error.GetErrorCode());
    }
    EXPECT_EQ("", ToolComplaints(m_file));
    const SmLayout layout = ReadLayout(m_file);
    EXPECT_EQ(Relative(std::vector<int64_t>(Encoded("mpeg4").times.begin(), Encoded("mpeg4").times.begin() + 25), T0),
              layout.BlockTimes(1));
}

// Without data in the span the estimate scales the counted bytes from the span to the span plus
// half a second; neither the file nor its folder is made.
TEST_F(MKVExport, EstimateCountsWithoutWriting)
{
    const std::string tracks = Track("video", Mpeg4Recording());
    // The recording begins after the span.
    const int64_t begin = T0 - 20'000;
    const int64_t end = T0 - 1;
    uint64_t estimate = 0;
    {
        CmExportUnderTest exporter(Configuration(tracks, "", begin, end));
        ASSERT_EQ(0, exporter->Estimate(&estimate));
        EXPECT_FALSE(std::filesystem::exists(m_temp / "made"));
    }
    CmExportUnderTest exporter(Configuration(tracks, "", begin, end));
    ASSERT_EQ(0, exporter.Export());
    const auto bytes = static_cast<double>(std::filesystem::file_size(m_file));
    const double span = static_cast<double>(end - begin);
    EXPECT_EQ(static_cast<uint64_t>(bytes / (span + 1) * (span + 501)), estimate);
}

TEST_F(MKVExport, PendingUpdatesReachSourcesInOrder)
{
    CmExportUnderTest exporter(Configuration(Track("video", Mpeg4Recording())));
    exporter->UpdateConfiguration("a", "1");
    exporter->UpdateConfiguration("a", "2");
    exporter->UpdateConfiguration(NmToolkit::configuration_list_t{{"a", "3"}});
    m_service.Take();
    ASSERT_EQ(0, exporter.Export());
    const NmChainTest::calls_t calls = m_service.Take();
    std::vector<std::string> updates;
    for (const std::string& call : calls)
        if (call.starts_with("UpdateConfiguration"))
            updates.push_back(call);
    ASSERT_GE(updates.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>({"UpdateConfiguration(a=3)", "UpdateConfiguration(a=2)", "UpdateConfiguration(a=3)"}),
        std::vector<std::string>(updates.begin(), updates.begin() + 3));
}
} // namespace

namespace
{
// `groups` copies of the MPEG-4 recording's first group, one a second from T0.
std::string LongMpeg4Recording(size_t groups)
{
    const SmCodedItems& coded = Encoded("mpeg4");
    std::string xml;
    for (size_t g = 0; g < groups; ++g)
    {
        std::string frames;
        std::string payloads;
        for (size_t i = 0; i < 25; ++i)
        {
            frames += (i == 0 ? "" : " ") +
                      std::to_string(T0 + 1000 * static_cast<int64_t>(g) + 40 * static_cast<int64_t>(i));
            payloads += (i == 0 ? "" : " ") + coded.files[i];
        }
        const int64_t begin = T0 + 1000 * static_cast<int64_t>(g);
        xml += "<item kind=\"video\" begin=\"" + std::to_string(begin) + "\" end=\"" + std::to_string(begin + 960) +
               "\" frames=\"" + frames + "\" payload=\"" + payloads + "\" block=\"4\"/>";
    }
    return "<recording>" + xml + "</recording>";
}

// A break from another thread ends an export whose nested source keeps failing its connect with
// breaks meant for other callers.
TEST_F(MKVExport, BreakEndsAWaitingConnect)
{
    CmExportUnderTest exporter(Configuration(
        Track("video", Mpeg4Recording() + "<failnext operation=\"Connect\" kind=\"break\" count=\"1000000000\"/>")));
    bool broken = false;
    std::thread run(
        [&]
        {
            try
            {
                exporter.Export();
            }
            catch (const NmToolkit::ImBreakError&)
            {
                broken = true;
            }
        });
    EXPECT_TRUE(m_service.Await("Connect", 3));
    exporter->Break();
    run.join();
    EXPECT_TRUE(broken);
}

// Stop, GetProgress and UpdateConfiguration from another thread while the loop writes: the
// export ends after the item at hand with a complete file, and progress never falls.
TEST_F(MKVExport, StopDuringTheLoopKeepsACompleteFile)
{
    constexpr size_t Groups = 300;
    CmExportUnderTest exporter(Configuration(Track("video", LongMpeg4Recording(Groups)), "", T0, T0 + 1000 * Groups));
    std::atomic<int> result{-1};
    std::thread run([&] { result = exporter.Export(); });
    std::vector<int64_t> progress{0};
    // Until a few items are written.
    while (progress.back() < 3 && result.load() == -1)
    {
        progress.push_back(exporter->GetProgress(nullptr));
        std::this_thread::yield();
    }
    exporter->UpdateConfiguration("quality", "low");
    exporter->Stop(true);
    run.join();
    progress.push_back(exporter->GetProgress(nullptr));

    EXPECT_EQ(2, result.load());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ("", ToolComplaints(m_file));
    const SmLayout layout = ReadLayout(m_file);
    ExpectIndexesLand(layout);
    EXPECT_LT(layout.blocks.size(), 25 * Groups);
    EXPECT_EQ(0u, layout.blocks.size() % 25);
}

// Run in a child by the test below: exports the recording named on its input into the file named
// there, with the file size limit on its next line (0: none), and says "writing" once progress
// shows; a limit makes the export fail.
TEST(MKVExportChild, DISABLED_ExportsUntilStopped)
{
    std::string output;
    std::string limit;
    ASSERT_TRUE(std::getline(std::cin, output));
    ASSERT_TRUE(std::getline(std::cin, limit));
    CmProbeService service;
    if (std::stoull(limit) != 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{std::stoull(limit), std::stoull(limit)};
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &size));
        CmExportUnderTest exporter(
            ExportConfiguration(output, T0, T0 + 100'000, Track("video", LongMpeg4Recording(100))));
        try
        {
            exporter.Export();
        }
        catch (const NmToolkit::ImStreamError& error)
        {
            std::cout << "stream error " << error.GetErrorCode() << std::endl;
        }
        return;
    }
    CmExportUnderTest exporter(ExportConfiguration(output, T0, T0 + 300'000, Track("video", LongMpeg4Recording(300))));
    std::thread run([&] { exporter.Export(); });
    while (exporter->GetProgress(nullptr) < 2)
        std::this_thread::yield();
    std::cout << "writing" << std::endl;
    run.join();
}

std::string RunChild(const std::string& output, uint64_t limit, const std::string& line, bool kill)
{
    char self[4096] = {};
    EXPECT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    NmTestSupport::CmChildProcess child(
        {self, "--gtest_also_run_disabled_tests", "--gtest_filter=MKVExportChild.DISABLED_ExportsUntilStopped"});
    child.WriteInput(output + "\n" + std::to_string(limit) + "\n");
    std::string said;
    EXPECT_TRUE(child.WaitForLine(line, said, 120'000)) << child.ReadToEnd(0);
    if (kill)
        child.Kill(SIGKILL);
    child.Wait(60'000);
    return said;
}

// A process killed mid-span and a disk that takes no more both leave a file that every tool reads
// up to its last complete cluster; the cut export reports the stream error.
TEST_F(MKVExport, CutFilesStayReadable)
{
    std::filesystem::create_directories(m_temp / "made");
    EXPECT_EQ("stream error 3", RunChild(m_file, 200'000, "stream error", false));
    RunChild(m_temp / "killed.mkv", 0, "writing", true);
    for (const std::string& path : {m_file, std::string(m_temp / "killed.mkv")})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ("", ToolComplaints(path, EmWritten::Cut));
        const SmLayout layout = ReadLayout(path);
        ASSERT_FALSE(layout.blocks.empty());
        EXPECT_EQ(layout.blocks.size(), PacketTimes(path, "v:0").size());
        // Every block read lies at its recorded time.
        for (const auto& block : layout.blocks)
            EXPECT_EQ(0, (block.time % 1000) % 40);
    }
}
} // namespace
