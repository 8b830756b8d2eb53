/*
 * Encodes short test videos, writes their packets through a codec strategy into a Matroska file
 * and lets mkvtoolnix, ffprobe and ffmpeg judge the result. The parameterized test compares frame
 * counts, decoded pictures, times and codec data with the input, one row per codec setup. The
 * other tests stop the writer in the middle of a cluster, once by an exception and once by killing
 * a child process, and expect the blocks written so far to be readable. The helpers turn tool
 * output into short strings, so most checks are plain comparisons.
 */
#include "Toolkits/Storage/Matroska/AV1Strategy.h"
#include "Toolkits/Storage/Matroska/H264Strategy.h"
#include "Toolkits/Storage/Matroska/H265Strategy.h"
#include "Toolkits/Storage/Matroska/JPEGStrategy.h"
#include "Toolkits/Storage/Matroska/MPEG4Strategy.h"
#include "Toolkits/Storage/Matroska/MatroskaWriterTestSupport.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

// Files written through the emitter and each strategy, read back by mkvtoolnix and ffmpeg.
namespace
{
using NmTestSupport::CommandOutput;
using NmTestSupport::ShellQuoted;
using Factory = std::function<std::unique_ptr<NmToolkit::ImVideoStrategy>(const NmToolkit::ImMediaData*)>;

// Wraps a strategy's constructor so the table can hold different classes under one type. It suits
// strategies that are built from the first frame.
template <class Strategy> Factory Make()
{
    return [](const NmToolkit::ImMediaData* first) { return std::make_unique<Strategy>(first); };
}

// One row of the test table: how to encode the input, what the file must identify as, and which
// strategy writes it. A row that leaves the last two members out skips the record comparison and
// keeps its packets as they are.
struct SmStreamCase
{
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::string encode;
    std::string format;
    std::string codecId;
    Factory factory;
    // How many leading bytes of the record ffmpeg's own muxer writes alike: it trims the zero
    // in front of a 4-byte start code from H.264 parameter sets, appends the high profiles'
    // fields and AV1's sequence header, keeps no SEI in the H.265 arrays and leaves MPEG-4's
    // group-of-VOP header out.
    size_t sameRecordBytes = 0;
    // The copy whose key frames after the first carry no headers in front of their VOP.
    bool stripLaterHeaders = false;
};

// GoogleTest finds this overload by its name and uses it to print a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const SmStreamCase& c, std::ostream* out)
{
    *out << c.name;
}

// The frame is a local that is gone on return, so a strategy may use it only while it is being
// constructed. A stream without packets makes at() throw, which is why the callers check for that
// first.
std::unique_ptr<NmToolkit::ImVideoStrategy> MakeStrategy(const SmStreamCase& c,
                                                         const NmToolkitTest::SmTestStream& stream)
{
    const NmToolkitTest::CmTestFrame first(stream.packets.at(0).bytes);
    return c.factory(&first);
}

// Cuts a later key packet down to what starts at its VOP start code, 00 00 01 B6. Packet 0 stays
// whole, because the strategy is built from its headers. The function returns void because the
// ASSERT macros need that; a failed one leaves this function but not the calling test.
void StripLaterHeaders(NmToolkitTest::SmTestStream& stream)
{
    const uint8_t vop[] = {0x00, 0x00, 0x01, 0xB6};
    for (size_t i = 1; i < stream.packets.size(); ++i)
    {
        auto& bytes = stream.packets[i].bytes;
        if (!stream.packets[i].key)
            continue;
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(vop), std::end(vop));
        // A VOP right at the front means the encoder put no headers there, and the case would then
        // test nothing.
        ASSERT_NE(bytes.begin(), at) << "packet " << i << " has no headers to strip";
        bytes.erase(bytes.begin(), at);
    }
}

// Error output is merged into the result, so an empty string means that the tool had nothing to
// complain about.
std::string RunTool(const std::string& command, int& status)
{
    return CommandOutput(command + " 2>&1", &status);
}

// codec_id, the number of errors and warnings, and the codec private data in hex.
std::string Identify(const std::string& path)
{
    int status = -1;
    // Only the first track is described. A good file gives a line such as "1 V_MJPEG 0 0",
    // followed by the hex data if there is any; without tracks it starts with "0 None". The exit
    // status is not looked at, since callers compare the text.
    return CommandOutput("mkvmerge -J " + ShellQuoted(path) + " | " + NmTestSupport::PythonCommand() +
                             " -c \"import json, sys\n"
                             "d = json.load(sys.stdin)\n"
                             "t = d.get('tracks', [])\n"
                             "p = t[0]['properties'] if t else {}\n"
                             "print(len(t), p.get('codec_id'), len(d['errors']), len(d['warnings']),"
                             " p.get('codec_private_data', ''))\"",
                         &status);
}

// The output format drops section names, so one entry comes back as its bare value, for example
// "50". The frame count is filled in only when the options ask ffprobe to count frames.
std::string Probe(const std::string& entries, const std::string& path, const std::string& options = "")
{
    int status = -1;
    const std::string output = CommandOutput("ffprobe -v error -select_streams v:0 " + options + " -show_entries " +
                                                 entries + " -of csv=p=0 " + ShellQuoted(path),
                                             &status);
    // The stream's line; a transport stream's program follows it.
    return output.substr(0, output.find('\n'));
}

// Reads the times mkvextract lists for track 0, one per line after a comment line starting with
// '#', and cuts them to whole milliseconds.
std::vector<int64_t> ExtractedTimestamps(const std::string& path, const std::string& out)
{
    int status = -1;
    RunTool("mkvextract " + ShellQuoted(path) + " timestamps_v2 0:" + ShellQuoted(out), status);
    EXPECT_EQ(0, status);
    std::ifstream in(out);
    std::vector<int64_t> times;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            times.push_back(static_cast<int64_t>(std::stod(line)));
    // The last line is where the last frame ends, not a frame.
    if (!times.empty())
        times.pop_back();
    return times;
}

class MatroskaFiles : public testing::TestWithParam<SmStreamCase>
{
protected:
    // Encodes 50 frames of the case into the input file and reads its packets.
    NmToolkitTest::SmTestStream Encode(const SmStreamCase& c)
    {
        EXPECT_EQ("", NmTestSupport::EncodeTestVideo(m_input, "320x240", 50, c.encode, c.format));
        NmToolkitTest::SmTestStream stream = NmToolkitTest::ReadTestStream(m_input);
        EXPECT_EQ(50u, stream.packets.size());
        return stream;
    }

    // Has to stay the first member: the two paths below are built from it, and it is destroyed
    // after them.
    const NmTestSupport::CmTempDirectory m_temp;
    const std::string m_input = m_temp / "input";
    const std::string m_output = m_temp / "output.mkv";
};

TEST_P(MatroskaFiles, ToolsReadBackEveryFrame)
{
    const SmStreamCase& c = GetParam();
    NmToolkitTest::SmTestStream stream = Encode(c);
    ASSERT_FALSE(stream.packets.empty());
    if (c.stripLaterHeaders)
        StripLaterHeaders(stream);
    const auto strategy = MakeStrategy(c, stream);
    std::vector<int64_t> times;
    {
        // The inner block closes the file before any tool opens it; otherwise the end of the data
        // could still sit in the stream's buffer.
        std::ofstream out(m_output, std::ios::binary);
        times = NmToolkitTest::WriteTestFile(out, *strategy, stream).times;
        ASSERT_TRUE(out.good());
    }

    int status = -1;
    const std::string info = RunTool("mkvinfo -v " + ShellQuoted(m_output), status);
    EXPECT_EQ(0, status) << info;
    // The expected text is the codec ID plus six characters, "1 " in front and " 0 0" behind, so
    // the comparison stops just before the codec data. For V_MJPEG that is 13 characters.
    EXPECT_EQ("1 " + c.codecId + " 0 0", Identify(m_output).substr(0, c.codecId.size() + 6));
    // Both files are counted by the same tool, so the check does not depend on how many frames it
    // finds in the input's format.
    EXPECT_EQ(Probe("stream=nb_read_frames", m_input, "-count_frames"),
              Probe("stream=nb_read_frames", m_output, "-count_frames"));
    EXPECT_EQ("", RunTool("ffmpeg -v error -nostdin -i " + ShellQuoted(m_output) + " -f null -", status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(NmTestSupport::FrameMd5s(m_input, "yuv420p"), NmTestSupport::FrameMd5s(m_output, "yuv420p"));
    // The times come in the order the packets were written. With B-frames that is decoding order,
    // where presentation times go back and forth, while the extracted list ascends.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, ExtractedTimestamps(m_output, m_temp / "times.txt"));
    EXPECT_EQ(Probe("stream=profile,level", m_input), Probe("stream=profile,level", m_output));

    // ffmpeg's own muxer builds the record from the same stream.
    if (c.sameRecordBytes > 0)
    {
        const std::string reference = m_temp / "reference.mkv";
        RunTool("ffmpeg -v error -nostdin -i " + ShellQuoted(m_input) + " -c copy " + ShellQuoted(reference), status);
        ASSERT_EQ(0, status);
        const std::string theirs = Identify(reference);
        const std::string ours = Identify(m_output);
        // The codec data is the last field, so it starts after the last space. Each byte is two
        // hex digits: 5 equal bytes mean comparing 10 characters.
        EXPECT_EQ(theirs.substr(theirs.rfind(' ') + 1, 2 * c.sameRecordBytes),
                  ours.substr(ours.rfind(' ') + 1, 2 * c.sameRecordBytes))
            << ours << theirs;
    }
}

// With 50 frames and a key frame at least every 25, or every 10 for MPEG-4, the inputs have later
// key frames as well as the first. MPEG4HeadersOnce depends on that, as it strips exactly those.
// The JPEG strategy takes no first frame, so its row has its own lambda instead of Make.
INSTANTIATE_TEST_SUITE_P(
    Codecs, MatroskaFiles,
    testing::Values(SmStreamCase{"H264", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p", "mpegts", "V_MPEG4/ISO/AVC",
                                 Make<NmToolkit::CmH264Strategy>(), 5},
                    SmStreamCase{"H264HighBFrames", "-c:v libx264 -g 25 -bf 2 -profile:v high -pix_fmt yuv420p",
                                 "mpegts", "V_MPEG4/ISO/AVC", Make<NmToolkit::CmH264Strategy>(), 5},
                    SmStreamCase{"H265", "-c:v libx265 -x265-params log-level=none:keyint=25 -pix_fmt yuv420p",
                                 "mpegts", "V_MPEGH/ISO/HEVC", Make<NmToolkit::CmH265Strategy>(), 22},
                    SmStreamCase{"MPEG4", "-c:v mpeg4 -g 10 -q:v 4", "mpegts", "V_MPEG4/ISO/ASP",
                                 Make<NmToolkit::CmMPEG4Strategy>(), 47},
                    SmStreamCase{"MPEG4HeadersOnce", "-c:v mpeg4 -g 10 -q:v 4", "mpegts", "V_MPEG4/ISO/ASP",
                                 Make<NmToolkit::CmMPEG4Strategy>(), 47, true},
                    SmStreamCase{"MJPEG", "-c:v mjpeg -q:v 4 -pix_fmt yuvj420p", "avi", "V_MJPEG",
                                 [](const NmToolkit::ImMediaData*)
                                 { return std::make_unique<NmToolkit::CmJPEGStrategy>(); }},
                    SmStreamCase{"AV1", "-c:v libaom-av1 -usage realtime -cpu-used 8 -g 25 -b:v 300k", "ivf", "V_AV1",
                                 Make<NmToolkit::CmAV1Strategy>(), 4}),
    [](const testing::TestParamInfo<SmStreamCase>& info) { return std::string(info.param.name); });

// A run cut off after 60 of 100 frames, 10 frames into its third cluster.
constexpr uint64_t CutAfterBlocks = 60;
// A key frame every 25 frames gives the 25 + 25 + 10 split of the 60 blocks. Leaving out B-frames
// matters too: packets are then in display order, so the first 60 blocks decode to the first 60
// pictures of the input.
const char* const CrashEncode = "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p";

// Shared by both ways of cutting a run short: it prepares the input, and the test only has to
// leave a partial file at m_output.
class MatroskaCut : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ("", NmTestSupport::EncodeTestVideo(m_input, "320x240", 100, CrashEncode, "mpegts"));
    }

    // Every complete block is listed, shown and decoded as the input's first frames.
    void ExpectCompleteBlocksRead()
    {
        int status = -1;
        const std::string info = RunTool("mkvinfo -v " + ShellQuoted(m_output), status);
        size_t blocks = 0;
        // Counts occurrences in mkvinfo's listing; searching on from at + 1 keeps the loop from
        // finding the same one again.
        for (size_t at = info.find("Simple block"); at != std::string::npos; at = info.find("Simple block", at + 1))
            ++blocks;
        EXPECT_EQ(CutAfterBlocks, blocks) << info;
        // Being found at position 0 means the line starts with this text: one track, the right
        // codec and no errors. The number of warnings is left open, as a cut file may well cause
        // some.
        EXPECT_EQ(0u, Identify(m_output).find("1 V_MPEG4/ISO/AVC 0")) << Identify(m_output);
        EXPECT_EQ(std::to_string(CutAfterBlocks), Probe("stream=nb_read_frames", m_output, "-count_frames"));
        std::vector<std::string> expected = NmTestSupport::FrameMd5s(m_input, "yuv420p");
        // Without this check, resize would fill a list that is too short with empty strings and
        // hide the real problem.
        ASSERT_GE(expected.size(), CutAfterBlocks);
        expected.resize(CutAfterBlocks);
        EXPECT_EQ(expected, NmTestSupport::FrameMd5s(m_output, "yuv420p"));
    }

    const NmTestSupport::CmTempDirectory m_temp;
    const std::string m_input = m_temp / "input.ts";
    const std::string m_output = m_temp / "cut.mkv";
};

TEST_F(MatroskaCut, RunThatThrowsMidClusterLeavesAReadableFile)
{
    const NmToolkitTest::SmTestStream stream = NmToolkitTest::ReadTestStream(m_input);
    ASSERT_EQ(100u, stream.packets.size());
    {
        std::ofstream out(m_output, std::ios::binary);
        const NmToolkitTest::CmTestFrame first(stream.packets[0].bytes);
        NmToolkit::CmH264Strategy strategy(&first);
        // The callback gets the number of blocks written and throws at 60, so the exception leaves
        // the writer while a cluster and the segment are open. The enclosing block then closes the
        // file before it is read.
        EXPECT_THROW(NmToolkitTest::WriteTestFile(out, strategy, stream,
                                                  [](uint64_t blocks)
                                                  {
                                                      if (blocks == CutAfterBlocks)
                                                          throw std::runtime_error("cut");
                                                  }),
                     std::runtime_error);
    }
    ExpectCompleteBlocksRead();
}

// Run by the test below in a child process: writes the file named on its input, flushing after
// every block, says "written" after the last complete block and waits to be killed.
TEST(MatroskaCutChild, DISABLED_WritesUntilKilled)
{
    std::string input;
    std::string output;
    ASSERT_TRUE(std::getline(std::cin, input));
    ASSERT_TRUE(std::getline(std::cin, output));
    const NmToolkitTest::SmTestStream stream = NmToolkitTest::ReadTestStream(input);
    ASSERT_FALSE(stream.packets.empty());
    std::ofstream out(output, std::ios::binary);
    const NmToolkitTest::CmTestFrame first(stream.packets[0].bytes);
    NmToolkit::CmH264Strategy strategy(&first);
    NmToolkitTest::WriteTestFile(out, strategy, stream,
                                 [&out](uint64_t blocks)
                                 {
                                     // A killed process loses what is still in its stream buffers,
                                     // so the blocks have to reach the system before the parent is
                                     // told about them.
                                     out.flush();
                                     if (blocks == CutAfterBlocks)
                                     {
                                         // The endl is needed for its flush: output to a pipe is
                                         // buffered, and the parent would otherwise wait for a
                                         // line that does not arrive.
                                         std::cout << "written" << std::endl;
                                         std::string never;
                                         // Blocks on input the parent does not send, which holds
                                         // the process inside the open cluster until the signal
                                         // comes.
                                         std::getline(std::cin, never);
                                     }
                                 });
}

TEST_F(MatroskaCut, ProcessKilledMidClusterLeavesAReadableFile)
{
    // readlink adds no terminating zero. The cleared buffer and the size reduced by one make sure
    // there is one.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // Starts this same test program again. The filter picks the child test, and the other flag is
    // needed because a DISABLED_ test is skipped even when the filter names it.
    NmTestSupport::CmChildProcess child(
        {self, "--gtest_also_run_disabled_tests", "--gtest_filter=MatroskaCutChild.DISABLED_WritesUntilKilled"});
    child.WriteInput(m_input + "\n" + m_output + "\n");
    std::string line;
    ASSERT_TRUE(child.WaitForLine("written", line, 120'000)) << child.ReadToEnd(0);
    // SIGKILL cannot be caught, so no destructor runs in the child and nothing is finished or
    // patched after the last flush.
    child.Kill(SIGKILL);
    // 128 plus the signal number, here 137, shows that the child died from the signal and did not
    // end by itself before it.
    EXPECT_EQ(128 + SIGKILL, child.Wait(60'000));
    ExpectCompleteBlocksRead();
}
} // namespace
