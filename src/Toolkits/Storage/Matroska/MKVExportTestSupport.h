#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// "export"/"mkv" as a caller of the library makes it, over scripted "source"/"probe" tracks, and
// what tools of their own read of the files it writes: mkvtoolnix, ffprobe, ffmpeg and
// testdata/Matroska/layout.py, which walks the EBML itself.
namespace NmExportTest
{
using NmChainTest::T0;

// RFC 3339 text of a time in ms since 1970.
inline std::string Rfc3339(int64_t milliseconds)
{
    using namespace std::chrono;
    const sys_time<std::chrono::milliseconds> time{std::chrono::milliseconds(milliseconds)};
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::milliseconds> clock(time - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()), static_cast<long long>(clock.subseconds().count()));
    return text;
}

inline std::string Track(const std::string& type, const std::string& probeScript)
{
    return "<track type=\"" + type + "\">" + NmChainTest::Probe(probeScript) + "</track>";
}

inline std::string ExportConfiguration(const std::string& file, int64_t begin, int64_t end, const std::string& tracks,
                                       const std::string& more = "")
{
    return "<toolkit type=\"export\"><provider>mkv</provider><config><file>" + file + "</file><span begin=\"" +
           Rfc3339(begin) + "\" end=\"" + Rfc3339(end) + "\"/>" + more + tracks + "</config></toolkit>";
}

// Recorded groups of pictures over coded packets: a group starts at every key packet; packet i
// is stamped times[i].
inline std::string GroupItems(const NmChainTest::SmCodedItems& coded, const std::vector<int64_t>& times,
                              const std::string& extra = "")
{
    std::string xml;
    for (size_t first = 0; first < coded.files.size();)
    {
        size_t end = first + 1;
        while (end < coded.files.size() && !coded.keys[end])
            ++end;
        std::string frames;
        std::string payloads;
        for (size_t i = first; i < end; ++i)
        {
            frames += (i == first ? "" : " ") + std::to_string(times[i]);
            payloads += (i == first ? "" : " ") + coded.files[i];
        }
        xml += "<item kind=\"video\" begin=\"" + std::to_string(times[first]) + "\" end=\"" +
               std::to_string(times[end - 1]) + "\" frames=\"" + frames + "\" payload=\"" + payloads + "\" " + extra +
               "/>";
        first = end;
    }
    return xml;
}

inline std::string RunTool(const std::string& command, int& status)
{
    return NmTestSupport::CommandOutput(command + " 2>&1", &status);
}

enum class EmWritten
{
    Whole,
    // Without a cluster: ffmpeg opens no such file, so it is left to mkvtoolnix.
    Empty,
    // Cut off mid-cluster: mkvinfo and ffmpeg may say that it is cut.
    Cut
};

// Empty when mkvinfo, mkvmerge, ffprobe and ffmpeg all read the file without complaint; else
// what the first that complained said.
inline std::string ToolComplaints(const std::string& path, EmWritten written = EmWritten::Whole)
{
    const std::string quoted = NmTestSupport::ShellQuoted(path);
    int status = -1;
    std::string said = RunTool("mkvinfo -v " + quoted, status);
    if (status != 0 && !(written == EmWritten::Cut && status == 1))
        return "mkvinfo: " + said;
    said = RunTool("mkvmerge -J " + quoted + " | " + NmTestSupport::PythonCommand() +
                       " -c \"import json, sys\nd = json.load(sys.stdin)\n"
                       "print(len(d['errors']), d['errors'], d['container']['recognized'])\"",
                   status);
    if (said != "0 [] True\n")
        return "mkvmerge: " + said;
    if (written == EmWritten::Empty)
        return {};
    said = RunTool("ffprobe -v error -count_frames -show_streams " + quoted + " > /dev/null", status);
    if (status != 0 || !said.empty())
        return "ffprobe: " + said;
    said = RunTool("ffmpeg -v error -nostdin -i " + quoted + " -f null -", status);
    if (written == EmWritten::Cut)
    {
        // What it says of the cut itself.
        std::istringstream lines(said);
        said.clear();
        for (std::string line; std::getline(lines, line);)
            if (line.find("File ended prematurely") == std::string::npos)
                said += line + "\n";
    }
    if (status != 0 || !said.empty())
        return "ffmpeg: " + said;
    return {};
}

// The codec IDs of the tracks mkvmerge finds, in order, space-separated.
inline std::string TrackCodecs(const std::string& path)
{
    int status = -1;
    return NmTestSupport::CommandOutput(
        "mkvmerge -J " + NmTestSupport::ShellQuoted(path) + " | " + NmTestSupport::PythonCommand() +
            " -c \"import json, sys\nprint(' '.join(t['properties']['codec_id'] for t in "
            "json.load(sys.stdin)['tracks']))\"",
        &status);
}

// ffprobe's packet times of one stream ("v:0", "a:0"), in ms, in file order.
inline std::vector<int64_t> PacketTimes(const std::string& path, const std::string& stream)
{
    int status = -1;
    std::istringstream lines(NmTestSupport::CommandOutput("ffprobe -v error -select_streams " + stream +
                                                              " -show_entries packet=pts_time -of csv=p=0 " +
                                                              NmTestSupport::ShellQuoted(path),
                                                          &status));
    std::vector<int64_t> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            times.push_back(std::llround(std::stod(line) * 1000.0));
    return times;
}

// The file as testdata/Matroska/layout.py reads it.
struct SmLayout
{
    struct SmBlock
    {
        uint64_t track;
        int64_t time;
        bool key;
    };
    struct SmCue
    {
        int64_t time;
        uint64_t track;
        std::string clusterTime;
    };
    std::vector<std::pair<std::string, std::string>> seeks;
    std::string duration;
    std::vector<std::string> tracks;
    std::vector<int64_t> clusters;
    std::vector<SmBlock> blocks;
    std::vector<SmCue> cues;

    std::vector<int64_t> BlockTimes(uint64_t track) const
    {
        std::vector<int64_t> times;
        for (const SmBlock& block : blocks)
            if (block.track == track)
                times.push_back(block.time);
        return times;
    }
};

inline SmLayout ReadLayout(const std::string& path)
{
    int status = -1;
    std::istringstream lines(NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " +
            NmTestSupport::ShellQuoted((NmTestSupport::SourceDirectory() / "testdata/Matroska/layout.py").string()) +
            " " + NmTestSupport::ShellQuoted(path),
        &status));
    EXPECT_EQ(0, status);
    SmLayout layout;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "seek")
        {
            std::string id;
            std::string found;
            fields >> id >> found;
            layout.seeks.emplace_back(id, found);
        }
        else if (kind == "duration")
            fields >> layout.duration;
        else if (kind == "track")
            layout.tracks.push_back(line.substr(6));
        else if (kind == "cluster")
            fields >> layout.clusters.emplace_back();
        else if (kind == "block")
        {
            SmLayout::SmBlock block{};
            int key = 0;
            fields >> block.track >> block.time >> key;
            block.key = key != 0;
            layout.blocks.push_back(block);
        }
        else if (kind == "cue")
        {
            SmLayout::SmCue cue{};
            fields >> cue.time >> cue.track >> cue.clusterTime;
            layout.cues.push_back(cue);
        }
    }
    return layout;
}

// Every seek entry lands on the element it names, every cue on a cluster of its time.
inline void ExpectIndexesLand(const SmLayout& layout)
{
    const std::vector<std::pair<std::string, std::string>> seeks = {
        {"1c53bb6b", "1c53bb6b"}, {"1549a966", "1549a966"}, {"1654ae6b", "1654ae6b"}};
    EXPECT_EQ(seeks, layout.seeks);
    for (const SmLayout::SmCue& cue : layout.cues)
        EXPECT_EQ(std::to_string(cue.time), cue.clusterTime);
}

// An export made by the library's CreateInstance; the probes' journals through `service`.
class CmExportUnderTest
{
public:
    explicit CmExportUnderTest(const std::string& configuration)
        : m_toolkit(m_factory.CreateToolkit(configuration))
    {
    }
    ~CmExportUnderTest() { m_factory.DeleteToolkit(m_toolkit); }
    CmExportUnderTest(const CmExportUnderTest&) = delete;
    CmExportUnderTest& operator=(const CmExportUnderTest&) = delete;

    NmToolkit::ImExportToolkit& operator*() { return dynamic_cast<NmToolkit::ImExportToolkit&>(*m_toolkit); }
    NmToolkit::ImExportToolkit* operator->() { return &**this; }
    int Export()
    {
        NmToolkit::ImExportData* result = nullptr;
        std::string configuration = "unchanged";
        const int status = (*this)->Export(result, &configuration);
        EXPECT_EQ(nullptr, result);
        EXPECT_EQ("", configuration);
        return status;
    }

private:
    NmToolkit::CmToolkitFactory m_factory;
    NmToolkit::ImToolkit* m_toolkit;
};

// Opens the scripted source of `probe` and puts it at `time`, as an export does before its first
// item: what an export's time holds of the test's recording itself (the source reads its payload
// files and builds its items when it opens).
inline void OpenScriptedRecording(NmToolkit::CmToolkitFactory& factory, const std::string& probe, int64_t time)
{
    NmToolkit::ImToolkit* toolkit = factory.CreateToolkit(probe);
    auto& source = dynamic_cast<NmToolkit::ImPlaybackSourceToolkit&>(*toolkit);
    NmToolkit::property_names_t supported;
    source.Connect({}, supported, -1);
    const bool placed = source.MoveTo(time, NmToolkit::ImPlaybackSourceToolkit::search_at_or_after) == 0;
    factory.DeleteToolkit(toolkit);
    if (!placed)
        throw std::runtime_error("no recording");
}
} // namespace NmExportTest
