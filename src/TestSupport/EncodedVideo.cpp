/*
 * Builds ffmpeg and ffprobe command lines, runs them through ReferenceOutput together with the
 * files they read and write, and turns the printed text into values the tests can compare. Probing
 * goes from Probe to CompactEntries to Number, so a failed run ends as an empty list or zeros, not
 * as an exception. Packets and decoded frames are read in separate runs and joined by the packet's
 * byte position in the file. EncodeTestStream ties it together: encode first, then read the bytes,
 * then probe the same file.
 */
#include "TestSupport/EncodedVideo.h"

#include "TestSupport/Command.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace NmTestSupport
{
namespace
{
// key=value fields of ffprobe's compact output, one line per entry.
std::vector<std::map<std::string, std::string>> CompactEntries(const std::string& text)
{
    std::vector<std::map<std::string, std::string>> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        // An entry is added before its fields are known, so a line without usable fields still
        // counts as an (empty) entry.
        std::map<std::string, std::string>& entry = entries.emplace_back();
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');)
        {
            // Splits at the first '=', so a value may hold further ones: "pos=48|flags=K__" gives
            // pos "48" and flags "K__". A field without '=' is dropped.
            const size_t equals = field.find('=');
            if (equals != std::string::npos)
                entry[field.substr(0, equals)] = field.substr(equals + 1);
        }
    }
    return entries;
}

// 0 for a field that is absent or not a number ("N/A").
uint64_t Number(const std::string& text)
{
    // The digit check comes first because stoull would accept a sign or stop at trailing text:
    // "12" gives 12, "-1" and "12x" give 0.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos ? std::stoull(text) : 0;
}

// What ffmpeg's command says when it fails; empty when it succeeds, as some encoders talk then.
std::string FfmpegFailure(const std::string& arguments, const SmCommandFiles& files)
{
    // Starts as a failure, so success has to be reported by the run itself.
    int status = -1;
    // 2>&1 puts ffmpeg's error text into the output, which the failure message quotes; -y
    // overwrites a file that exists, and -nostdin keeps ffmpeg from reading the test's input.
    const std::string output =
        ReferenceOutput("ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " 2>&1", files, &status);
    if (status != 0)
        return "ffmpeg failed with status " + std::to_string(status) + ": " + output;
    return "";
}

std::string Probe(const std::string& arguments, const std::string& path)
{
    int status = -1;
    // p=0 leaves the section name out of each line, and v:0 limits the answer to the first video
    // stream.
    const std::string output =
        ReferenceOutput("ffprobe -v error -select_streams v:0 " + arguments + " -of compact=p=0 " + ShellQuoted(path),
                        {{path}, {}}, &status);
    // Partial output of a failed run is thrown away, so callers see no entries rather than some.
    return status == 0 ? output : std::string();
}
} // namespace

std::string EncodeTestVideo(const std::string& path, const std::string& size, int frames, const std::string& encode,
                            const std::string& format)
{
    // The pattern source has no end of its own; -frames:v ends it. `encode` goes in unquoted so
    // that it can hold several options, while the path is quoted as one word.
    return FfmpegFailure("-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " + std::to_string(frames) + " " +
                             encode + " -f " + format + " " + ShellQuoted(path),
                         {{}, {path}});
}

std::string FilterTestVideo(const std::string& input, const std::string& filter, const std::string& path,
                            const std::string& format)
{
    // The filter works on packets, so -c copy keeps the coded pictures and only `filter` changes
    // the stream.
    return FfmpegFailure("-i " + ShellQuoted(input) + " -c copy -bsf:v " + filter + " -f " + format + " " +
                             ShellQuoted(path),
                         {{input}, {path}});
}

std::unique_ptr<SmEncodedStream> EncodeTestStream(const std::string& size, int frames, const std::string& encode,
                                                  const std::string& format)
{
    auto stream = std::make_unique<SmEncodedStream>();
    // The format name doubles as the file extension: "h264" gives "stream.h264".
    stream->m_path = stream->m_directory / ("stream." + format);
    // A non-fatal check: the failure is recorded and the function goes on to return a stream
    // object.
    EXPECT_EQ("", EncodeTestVideo(stream->m_path, size, frames, encode, format));
    stream->m_bytes = ReadFileBytes(stream->m_path);
    stream->m_packets = ProbePackets(stream->m_path);
    std::map<uint64_t, uint32_t> byPosition;
    for (uint32_t i = 0; i < stream->m_packets.size(); ++i)
        byPosition[stream->m_packets[i].pos] = i;
    // Frames come in display order, and each position is looked up to find its packet's index.
    // With packets at 0, 900 and 1500 shown as 0, 1500, 900, the display order is {0, 2, 1}. A
    // position that belongs to no packet makes at() throw.
    for (const uint64_t position : ProbeFramePositions(stream->m_path))
        stream->m_displayOrder.push_back(byPosition.at(position));
    return stream;
}

bool HoldsIdrPicture(const uint8_t* data, uint64_t size, EmAnnexB syntax)
{
    // The bound leaves room for the three start code bytes and the header byte after them; fewer
    // than four bytes hold nothing to find.
    for (uint64_t i = 0; i + 3 < size; ++i)
    {
        // A four-byte start code, 00 00 00 01, is matched too, from its second zero on.
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const uint8_t header = data[i + 3];
        // H.264 keeps the type in the low five bits (0x65 gives 5), H.265 in the six bits above
        // the lowest (0x26 gives 19, 0x28 gives 20).
        if (syntax == EmAnnexB::H264 ? (header & 0x1F) == 5
                                     : ((header >> 1) & 0x3F) == 19 || ((header >> 1) & 0x3F) == 20)
            return true;
    }
    return false;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    // A file that can't be opened gives an empty vector, with no error of its own.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<SmProbedPacket> ProbePackets(const std::string& path)
{
    std::vector<SmProbedPacket> packets;
    // Maps a packet's position to its index, so that the second probe can fill in the picture
    // types.
    std::map<uint64_t, size_t> byPosition;
    for (auto& entry : CompactEntries(Probe("-show_entries packet=pos,size,flags", path)))
    {
        SmProbedPacket packet;
        // Looking up a missing field adds it as empty text, which Number reads as 0.
        packet.pos = Number(entry["pos"]);
        packet.size = Number(entry["size"]);
        packet.key = entry["flags"].find('K') != std::string::npos;
        byPosition[packet.pos] = packets.size();
        packets.push_back(packet);
    }
    // Frames come in presentation order; their packet position ties them to their packet.
    for (auto& entry : CompactEntries(Probe("-show_entries frame=pkt_pos,pict_type", path)))
    {
        const auto found = byPosition.find(Number(entry["pkt_pos"]));
        // A frame without a known packet or without a type is passed over, and a packet that no
        // frame names keeps its '?'.
        if (found != byPosition.end() && !entry["pict_type"].empty())
            packets[found->second].pictureType = entry["pict_type"][0];
    }
    return packets;
}

std::vector<uint64_t> ProbeFramePositions(const std::string& path)
{
    std::vector<uint64_t> positions;
    // Side data comes as lines of their own, without a position.
    for (auto& entry : CompactEntries(Probe("-show_entries frame=pkt_pos", path)))
        if (entry.count("pkt_pos") != 0)
            positions.push_back(Number(entry["pkt_pos"]));
    return positions;
}

std::vector<std::string> FrameMd5s(const std::string& path, const std::string& pixelFormat)
{
    int status = -1;
    // Error output is not merged in here, since it would mix with the sums on standard output.
    const std::string output = ReferenceOutput("ffmpeg -hide_banner -loglevel error -nostdin -i " + ShellQuoted(path) +
                                                   " -map 0:v:0 -pix_fmt " + pixelFormat + " -f framemd5 -",
                                               {{path}, {}}, &status);
    std::vector<std::string> sums;
    if (status != 0)
        return sums;
    // Lines "stream, dts, pts, duration, size, hash" after the comment lines.
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        // The hash is the last field, so the text after the last comma is taken without its
        // leading spaces: "0, 3, 3, 1, 115200, ab12" gives "ab12".
        const size_t comma = line.rfind(',');
        if (comma == std::string::npos)
            continue;
        const size_t start = line.find_first_not_of(' ', comma + 1);
        sums.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return sums;
}

SmProbedSize ProbeSize(const std::string& path)
{
    const auto entries = CompactEntries(Probe("-show_entries stream=width,height,sample_aspect_ratio", path));
    if (entries.empty())
        return {};
    auto entry = entries.front();
    SmProbedSize probed{Number(entry["width"]), Number(entry["height"])};
    const std::string& ratio = entry["sample_aspect_ratio"];
    // "4:3" gives 4 and 3; "N/A" has no colon and leaves both at 0.
    const size_t colon = ratio.find(':');
    if (colon != std::string::npos)
    {
        probed.sarWidth = Number(ratio.substr(0, colon));
        probed.sarHeight = Number(ratio.substr(colon + 1));
    }
    return probed;
}

std::string TraceExpected(const std::string& codec, const std::string& path, int* status)
{
    // The script is listed as an input beside the stream, so the result depends on the contents of
    // both.
    const std::string script = (SourceDirectory() / "testdata" / codec / "trace_expected.py").string();
    return ReferenceOutput(NmTestSupport::PythonCommand() + " " + ShellQuoted(script) + " " + ShellQuoted(path),
                           {{script, path}, {}}, status);
}

std::vector<SmTracedUnit> ReadTracedUnits(const std::string& text)
{
    // Reads words, not lines: "unit 7 3" opens a unit, and each following name and value pair goes
    // to the last one opened. The text therefore has to begin with a unit, and no element can
    // itself be called "unit".
    std::vector<SmTracedUnit> units;
    std::istringstream lines(text);
    std::string name;
    while (lines >> name)
    {
        if (name == "unit")
        {
            units.emplace_back();
            lines >> units.back().type >> units.back().header;
            continue;
        }
        int64_t value = 0;
        lines >> value;
        units.back().fields.emplace_back(name, value);
    }
    return units;
}
} // namespace NmTestSupport
