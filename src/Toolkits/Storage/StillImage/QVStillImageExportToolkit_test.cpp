/*
 * Runs the still-image export toolkit from end to end: a recording of test pictures goes into an
 * XML configuration, Export writes files into a directory, and the names and contents found there
 * are compared with what the frame times predict. SmConfig builds the configuration around the
 * frames that Every and Recording supply, while Names and Pictures give the expected and the found
 * sets of file names. The encoded pictures are made on first use and shared by the tests of the
 * process. The crash test starts this same program again, with the disabled test before it as the
 * only one to run, so the two belong together.
 */
#include "Toolkits/Storage/StillImage/QVStillImageExportToolkit.h"

#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Command.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"
#include "Toolkits/Storage/StillImage/StillImageFileName.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace NmToolkit;
using NmChainTest::SmCodedItems;
using NmChainTest::T0;
using status_t = ImExportToolkit::export_status_t;

// Splits the time into whole seconds for gmtime_r and a remainder for the fraction: 1500 gives
// "1970-01-01T00:00:01.500Z". Expects a time from 1970 on, since the remainder of a negative
// number would be negative too.
std::string Rfc3339(int64_t milliseconds)
{
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    // A four-digit year gives 24 characters and the final null, so 64 leaves room to spare.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<int>(milliseconds % 1000));
    return text;
}

// The static is encoded on the first call and lives until the process ends. Callers get the same
// object each time, which is why case tables can hold its address and later compare against it.
const SmCodedItems& Mjpeg()
{
    static const SmCodedItems items = NmChainTest::EncodeItems("320x240", 5, "-c:v mjpeg", "mjpeg", 0);
    return items;
}

const SmCodedItems& H264()
{
    // Without B-frames (-bf 0) the coded order is the display order, so picture i of the stream
    // can carry time i of a recording. -g 25 limits the distance between key frames to 25
    // pictures.
    static const SmCodedItems items = NmChainTest::EncodeItems("320x240", 25, "-c:v libx264 -bf 0 -g 25", "h264", 10);
    return items;
}

// Probe items at `times`, carrying the coded pictures in turn.
std::string Recording(const SmCodedItems& coded, const std::vector<int64_t>& times, size_t flagged = SIZE_MAX,
                      const std::string& flag = "")
{
    std::string xml;
    // The files are reused in a cycle when there are more times than pictures: with five files,
    // item 7 carries file 2. The default SIZE_MAX for `flagged` matches no index, so no item gets
    // the flag. Path and flag go in unescaped and have to be valid XML as they are.
    for (size_t i = 0; i < times.size(); ++i)
        xml += "<item kind=\"video\" begin=\"" + std::to_string(times[i]) + "\" end=\"" + std::to_string(times[i]) +
               "\" payload=\"" + coded.files[i % coded.files.size()] + "\"" + (i == flagged ? " " + flag : "") + "/>";
    return "<recording>" + xml + "</recording>";
}

// Every(40, 3) gives T0, T0 + 40 and T0 + 80. A count of 0 gives an empty list.
std::vector<int64_t> Every(int64_t spacing, size_t count)
{
    std::vector<int64_t> times;
    for (size_t i = 0; i < count; ++i)
        times.push_back(T0 + spacing * static_cast<int64_t>(i));
    return times;
}

// Tests override single fields with designated initialisers, which C++ accepts just in the order
// of declaration; moving a field here can break the tests that name it.
struct SmConfig
{
    std::string codec = "JPEG";
    int64_t begin = T0;
    // The default span of one second holds the 40 ms recordings of up to 26 frames, the last of
    // them at T0 + 1000.
    int64_t end = T0 + 1000;
    std::string recording;
    std::string directory;
    // The whole element, not just its value. UTC matches the zone that Names passes on, so
    // expected names don't depend on the zone of the machine.
    std::string zone = "<time_zone>UTC</time_zone>";

    std::string Xml() const
    {
        // Values are pasted in without escaping. The recording is wrapped by Probe and becomes the
        // nested source inside the track element.
        return "<toolkit type=\"export\"><provider>qvsi</provider><config><codec_name>" + codec +
               "</codec_name><span begin=\"" + Rfc3339(begin) + "\" end=\"" + Rfc3339(end) + "\"/><track>" +
               NmChainTest::Probe(recording) + "</track><directory>" + directory + "</directory>" + zone +
               "</config></toolkit>";
    }
};

// The visible files of a folder by name; hidden ones are left out.
std::set<std::string> Pictures(const std::string& directory)
{
    // A directory that does not exist counts as empty. This lets a test poll before the export has
    // created it, and compare an export that wrote nothing with an empty set of names.
    std::set<std::string> names;
    if (!std::filesystem::exists(directory))
        return names;
    // A picture still being written has a name that starts with a dot and ends in ".part", so a
    // test that polls this set counts finished pictures.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string()[0] != '.')
            names.insert(entry.path().filename().string());
    return names;
}

// Takes the names from MakeStillImageFileName, so a comparison with Pictures shows which frames
// were written and does not check the format of the names by itself. Two times that gave the same
// name would collapse into one entry.
std::set<std::string> Names(const std::vector<int64_t>& times, const char* extension)
{
    std::set<std::string> names;
    for (const int64_t time : times)
        names.insert(MakeStillImageFileName(time, "UTC", extension));
    return names;
}

// A JPEG cut short can still decode to a picture of full size, with just a warning from the
// decoder. The check for empty messages is therefore the one that finds a truncated file; 320 x
// 240 is the size both Mjpeg and H264 are encoded in.
void ExpectWholeJpeg(const std::string& file)
{
    std::string messages;
    const NmTestSupport::SmRawPicture picture = NmTestSupport::Djpeg("", file, &messages);
    EXPECT_EQ(320u, picture.width) << file;
    EXPECT_EQ(240u, picture.height) << file;
    EXPECT_EQ("", messages) << file;
}

// The file is fed through standard input because md5sum prints the file name beside the sum. This
// way two files of equal content give equal text whatever their paths.
std::string Md5(const std::string& file)
{
    return NmTestSupport::CommandOutput("md5sum < " + NmTestSupport::ShellQuoted(file));
}

// Every frame of the span becomes one file named by its time; recorded JPEG passes byte for
// byte, and H.264 decoded into bitmaps is what imagemagick reads as 24-bit 320 x 240.
TEST(QVStillImageExportToolkit, EveryFrameOfTheSpanBecomesOneWholePicture)
{
    const NmTestSupport::CmTempDirectory folder;
    // The codec appears as "jpeg", "JPEG" and "Bitmap": the case of the letters must not matter.
    const struct
    {
        const char* name;
        const SmCodedItems* coded;
        const char* codec;
        const char* extension;
    } cases[] = {
        {"mjpeg", &Mjpeg(), "jpeg", ".jpg"},
        {"h264", &H264(), "JPEG", ".jpg"},
        {"bitmap", &H264(), "Bitmap", ".bmp"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One time for each coded picture, so that item i carries file i and no picture is
        // repeated.
        const std::vector<int64_t> times = Every(40, c.coded->files.size());
        const SmConfig config{.codec = c.codec,
                              .begin = T0,
                              .end = T0 + 80, // a frame at the end is written
                              .recording = Recording(*c.coded, times),
                              .directory = folder / c.name};
        CmQVStillImageExportToolkit toolkit(config.Xml());
        // Any value but null: the export sets it.
        auto* result = reinterpret_cast<ImExportData*>(&toolkit);
        EXPECT_EQ(ImExportToolkit::export_status_done, toolkit.Export(result, nullptr));
        EXPECT_EQ(nullptr, result);
        EXPECT_EQ(100, toolkit.GetProgress(nullptr));
        // Both ends of the span count: T0, T0 + 40 and T0 + 80 are inside, and the fourth frame at
        // T0 + 120 is the first one left out.
        const std::vector<int64_t> written(times.begin(), times.begin() + 3);
        // An assertion that ends the test, since the loop below opens the files by these names.
        ASSERT_EQ(Names(written, c.extension), Pictures(config.directory));
        for (size_t i = 0; i < written.size(); ++i)
        {
            const std::string file = config.directory + "/" + MakeStillImageFileName(written[i], "UTC", c.extension);
            if (std::string(c.extension) == ".bmp")
            {
                // %z is the depth of one channel, so 8 stands for 24 bits a pixel. With 2>&1 a
                // complaint of identify becomes part of the text compared and fails the check.
                EXPECT_EQ("320 240 8 BMP3", NmTestSupport::CommandOutput("identify -format '%w %h %z %m' " +
                                                                         NmTestSupport::ShellQuoted(file) + " 2>&1"));
                continue;
            }
            ExpectWholeJpeg(file);
            // Just recorded JPEG has a source file to compare with; pictures decoded from H.264
            // are compressed anew.
            if (c.coded == &Mjpeg())
            {
                EXPECT_EQ(Md5(Mjpeg().files[i]), Md5(file));
            }
        }
    }
}

// Faults of the configuration surface at each call, not at construction, and leave the
// progress alone.
TEST(QVStillImageExportToolkit, ConfigurationFaultsSurfaceAtEachCall)
{
    const SmConfig good{.recording = Recording(Mjpeg(), Every(40, 2)), .directory = "out"};
    // Cuts one element out of the good configuration, in either form. With a closing tag the cut
    // ends after "</name>", which is the length of the name plus 3: 13 characters for codec_name.
    // Without one, as for span, it ends after the next "/>".
    const auto without = [&](const std::string& element)
    {
        std::string xml = good.Xml();
        const size_t at = xml.find("<" + element);
        const size_t close = xml.find("</" + element + ">", at);
        const size_t end = close != std::string::npos ? close + element.size() + 3 : xml.find("/>", at) + 2;
        return xml.erase(at, end - at);
    };
    // Changes the first occurrence only. If `from` is not found, replace gets npos as its position
    // and throws std::out_of_range, so a case that no longer fits the text of SmConfig cannot pass
    // unnoticed.
    const auto replaced = [&](const std::string& from, const std::string& to)
    {
        std::string xml = good.Xml();
        return xml.replace(xml.find(from), from.size(), to);
    };
    // In this table code 0 goes with an invalid type, 1 with an invalid value and 2 with an
    // expected value that is not there. Each configuration holds a single fault, so the order of
    // the checks has no influence here.
    const struct
    {
        std::string configuration;
        std::string type;
        int code;
        std::string message;
        std::string detail;
    } cases[] = {
        {"<toolkit", "NmToolkit::ImInvalidArgumentError", 2, "Expected a value for argument '/toolkit'!", ""},
        {without("codec_name"), "NmToolkit::ImInvalidArgumentError", 2,
         "Expected a value for argument '/toolkit/config/codec_name'!",
         "codec_name node must be present in configuration!"},
        {replaced("<codec_name>JPEG</codec_name>", "<codec_name/>"), "NmToolkit::ImInvalidArgumentError", 2,
         "Expected a value for argument '/toolkit/config/codec_name'!", "codec_name node must have a value!"},
        {replaced(">JPEG<", ">png<"), "NmToolkit::ImInvalidArgumentError", 1,
         "Argument '/toolkit/config/codec_name' has invalid value 'png' specified!",
         "codec_name must be either 'JPEG' or 'bitmap'!"},
        {without("span"), "NmToolkit::ImInvalidArgumentError", 2,
         "Expected a value for argument '/toolkit/config/span'!",
         "span node must be present in an export toolkit configuration!"},
        {without("track"), "NmToolkit::ImInvalidArgumentError", 2,
         "Expected a value for argument '/toolkit/config/track/toolkit'!",
         "An internal toolkit node must be specified in an export toolkit configuration!"},
        {without("directory"), "NmToolkit::ImInvalidArgumentError", 2,
         "Expected a value for argument '/toolkit/config/directory'!",
         "directory node must be present in configuration!"},
        {replaced("<directory>out</directory>", "<directory></directory>"), "NmToolkit::ImInvalidArgumentError", 0,
         "Argument '/toolkit/config/directory' has invalid type!", "directory node must have a value!"},
        {replaced("<time_zone>UTC</time_zone>", "<time_zone/>"), "NmToolkit::ImInvalidArgumentError", 0,
         "Argument '/toolkit/config/time_zone' has invalid type!",
         "If time_zone node is present it must have a value!"},
        {replaced("<time_zone>", "<removable_masks_lifted>yes</removable_masks_lifted><time_zone>"),
         "NmToolkit::ImInvalidArgumentError", 2,
         "Expected a value for argument '/toolkit/config/removable_masks_lifted'!",
         "The element removable_masks_lifted must be either 'true' or 'false'!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.configuration);
        CmToolkitFactory factory;
        // The text that is no XML goes just to the toolkit constructed directly below; the factory
        // gets the good configuration in that case.
        ImToolkit* made = factory.CreateToolkit(c.configuration == "<toolkit" ? good.Xml() : c.configuration);
        // The cast gives null both for a null pointer and for a toolkit of another kind, so one
        // check covers the two.
        ASSERT_NE(nullptr, dynamic_cast<ImExportToolkit*>(made));
        factory.DeleteToolkit(made);
        CmQVStillImageExportToolkit toolkit(c.configuration);
        // Export and Estimate run on the same toolkit, so the second call also shows that the
        // fault is reported again after a first failure.
        for (int call = 0; call < 2; ++call)
        {
            try
            {
                ImExportData* result = nullptr;
                uint64_t size = 0;
                if (call == 0)
                    toolkit.Export(result, nullptr);
                else
                    toolkit.Estimate(&size);
                // Reached when nothing was thrown; 0 stands for Export and 1 for Estimate.
                ADD_FAILURE() << call;
            }
            catch (const ImToolkitError& error)
            {
                EXPECT_EQ(c.type, error.GetErrorTypeName());
                EXPECT_EQ(c.code, error.GetErrorCode());
                EXPECT_EQ(c.message, error.GetMessage());
                EXPECT_EQ(c.detail, error.GetDetail());
            }
            EXPECT_EQ(0, toolkit.GetProgress(nullptr));
        }
    }
}

// Frames at T0, T0 + 40, ... T0 + 160 against spans and export rights.
TEST(QVStillImageExportToolkit, TheSpanAndTheExportRightDecideWhatIsWritten)
{
    const NmTestSupport::CmTempDirectory folder;
    const std::string disallowed = "flags=\"Export_Disallowed\"";
    const std::vector<int64_t> times = Every(40, 5);
    // The span T0 + 1 to T0 + 39 lies between two frames: the first one at or after its begin is
    // T0 + 40, past its end. Index 2 is the frame at T0 + 80, so in "third frame disallowed" two
    // files exist when the error comes, and they stay. In the last case the same name arrives as a
    // property of type double, which does not forbid the export.
    const struct
    {
        const char* name;
        int64_t begin;
        int64_t end;
        size_t flagged;
        std::string flag;
        std::optional<status_t> status; // none: CmAuthorizationError<3>
        std::vector<int64_t> written;
    } cases[] = {
        {"no frame at or after begin", T0 + 1000, T0 + 2000, SIZE_MAX, "", ImExportToolkit::export_status_empty, {}},
        {"first frame after end", T0 + 1, T0 + 39, SIZE_MAX, "", ImExportToolkit::export_status_empty, {}},
        {"whole recording", T0, T0 + 160, SIZE_MAX, "", ImExportToolkit::export_status_done, times},
        // Divided by the span's length before: the process died of it.
        {"one millisecond", T0 + 40, T0 + 40, SIZE_MAX, "", ImExportToolkit::export_status_done, {T0 + 40}},
        {"first frame disallowed", T0, T0 + 160, 0, disallowed, {}, {}},
        {"third frame disallowed", T0, T0 + 160, 2, disallowed, {}, {T0, T0 + 40}},
        {"right of another type",
         T0,
         T0 + 80,
         1,
         "doubles=\"Export_Disallowed=1\"",
         ImExportToolkit::export_status_done,
         {T0, T0 + 40, T0 + 80}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SmConfig config{.begin = c.begin,
                              .end = c.end,
                              .recording = Recording(Mjpeg(), times, c.flagged, c.flag),
                              .directory = folder / c.name};
        CmQVStillImageExportToolkit toolkit(config.Xml());
        ImExportData* result = nullptr;
        if (c.status)
            EXPECT_EQ(*c.status, toolkit.Export(result, nullptr));
        else
            EXPECT_THROW(toolkit.Export(result, nullptr), CmAuthorizationError<3>);
        // Progress reaches 100 even when Export throws for a missing right, whereas a
        // configuration fault leaves it at 0.
        EXPECT_EQ(100, toolkit.GetProgress(nullptr));
        EXPECT_EQ(Names(c.written, ".jpg"), Pictures(config.directory));
        // An export that writes no picture must not leave an empty directory behind either.
        EXPECT_EQ(!c.written.empty(), std::filesystem::exists(config.directory));
    }
}

// Errors of the nested source reach the caller through the prefetch thread; files written
// before them stay.
TEST(QVStillImageExportToolkit, SourceErrorsReachTheCaller)
{
    const NmTestSupport::CmTempDirectory folder;
    const SmConfig config{.recording = "<failnext operation=\"GetData\"/>" + Recording(Mjpeg(), Every(40, 3)),
                          .directory = folder / "out"};
    CmQVStillImageExportToolkit toolkit(config.Xml());
    ImExportData* result = nullptr;
    // An exception of another type is not caught here and fails the test through gtest.
    try
    {
        toolkit.Export(result, nullptr);
        ADD_FAILURE();
    }
    catch (const CmStreamError<0>& error)
    {
        EXPECT_EQ("Stream error thrown from underlying toolkit or from within prefetch thread!", error.GetDetail());
        // The error raised by the source travels as the inner error of the stream error.
        ASSERT_NE(nullptr, error.GetInnerError());
    }
    EXPECT_EQ(100, toolkit.GetProgress(nullptr));
}

// A failed or short write ends the export with a write error; the frames before stay whole and
// nothing of the failed one is left.
TEST(QVStillImageExportToolkit, AFailedWriteEndsTheExportAndLeavesNoPartialFile)
{
    const NmTestSupport::CmTempDirectory folder;
    for (const NmPlatform::EmFileCall call : {NmPlatform::EmFileCall::Write, NmPlatform::EmFileCall::WriteShort})
    {
        SCOPED_TRACE(static_cast<int>(call));
        // Declared before the toolkit, so it is destroyed after it and the faults stay in scope
        // for the toolkit's whole life.
        const NmPlatform::CmFileFaultScope faults;
        // Each kind of fault gets a directory of its own; files of the first turn would otherwise
        // be counted in the second.
        const std::string directory = folder / std::to_string(static_cast<int>(call));
        const SmConfig config{.recording = Recording(Mjpeg(), Every(40, 4)), .directory = directory};
        // The fault is tied to the hidden name under which the third of four frames is written. T0
        // and T0 + 40 are finished by then, and T0 + 120 must not be written any more.
        NmPlatform::CmFileFaults::Inject(
            call, directory + "/." + MakeStillImageFileName(T0 + 80, "UTC", ".jpg") + ".part", 28);
        CmQVStillImageExportToolkit toolkit(config.Xml());
        ImExportData* result = nullptr;
        EXPECT_THROW(toolkit.Export(result, nullptr), CmStreamError<3>);
        EXPECT_EQ(Names({T0, T0 + 40}, ".jpg"), Pictures(directory));
        // Counts the entries of the directory itself, because Pictures skips hidden names: a
        // ".part" file left behind would make it 3.
        EXPECT_EQ(2,
                  std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()));
    }
}

// Stop during an export: true keeps the files, false takes back just what the export wrote; a
// file kept in the directory before stays. The toolkit stays stopped: a later export ends at its
// first frame.
TEST(QVStillImageExportToolkit, StopKeepsOrDiscardsWhatTheExportWrote)
{
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        const NmTestSupport::CmTempDirectory folder;
        const std::string directory = folder / "kept";
        std::filesystem::create_directories(directory);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the export starts.
        std::ofstream(directory + "/before.txt") << "the user's";
        // The 300 frames end at T0 + 11,960, well inside the span, so the export has plenty left
        // to write when Stop is called.
        const SmConfig config{
            .end = T0 + 100'000, .recording = Recording(Mjpeg(), Every(40, 300)), .directory = directory};
        CmQVStillImageExportToolkit toolkit(config.Xml());
        status_t status = ImExportToolkit::export_status_done;
        // Export returns when the export has ended, so it needs a thread of its own for Stop to
        // reach it midway. `status` is read after the join, which keeps the two threads from
        // touching it at the same time.
        std::thread exporting(
            [&]
            {
                ImExportData* result = nullptr;
                status = toolkit.Export(result, nullptr);
            });
        // before.txt is already one entry, so a size of 2 means that at least one picture is
        // finished.
        while (Pictures(directory).size() < 2)
            std::this_thread::yield();
        toolkit.Stop(keep);
        exporting.join();
        EXPECT_EQ(ImExportToolkit::export_status_stopped, status);
        const std::set<std::string> left = Pictures(directory);
        EXPECT_TRUE(left.contains("before.txt"));
        // Kept: before.txt and one picture or more. Discarded: before.txt alone.
        if (keep)
            EXPECT_LT(1u, left.size());
        else
            EXPECT_EQ(1u, left.size());

        ImExportData* result = nullptr;
        // The second export reports empty, not stopped, and leaves the directory as it was.
        EXPECT_EQ(ImExportToolkit::export_status_empty, toolkit.Export(result, nullptr));
        EXPECT_EQ(left, Pictures(directory));
    }
}

// Samples of ten seconds every thirty, scaled to the span: 95 s give windows at 0, 30, 60 and
// 90 s and the factor 95000 / 40000.
TEST(QVStillImageExportToolkit, TheEstimateScalesSampledWindowsToTheSpan)
{
    // One frame a second from T0 to T0 + 99 s, so a window of ten seconds holds ten frames.
    const std::vector<int64_t> times = Every(1000, 100);
    const SmCodedItems& coded = Mjpeg();
    double sampled = 0;
    for (size_t i = 0; i < times.size(); ++i)
    {
        const int64_t offset = times[i] - T0;
        // Repeats the sampling rule on the recording: seconds 0 to 9, 30 to 39, 60 to 69 and 90 to
        // 94 count, 35 frames in all. The last window is cut by the end of the span, yet it enters
        // the factor with its full ten seconds, which makes 40,000.
        if (offset < 95'000 && offset % 30'000 < 10'000)
            sampled += static_cast<double>(std::filesystem::file_size(coded.files[i % coded.files.size()]));
    }
    const struct
    {
        const char* name;
        int64_t begin;
        int64_t end;
        bool cancelled;
        status_t status;
        uint64_t size;
    } cases[] = {
        {"95 seconds", T0, T0 + 95'000, false, ImExportToolkit::export_status_done,
         static_cast<uint64_t>(sampled * (95'000.0 / 40'000.0))},
        {"no frames", T0 + 200'000, T0 + 300'000, false, ImExportToolkit::export_status_empty, 0},
        // No sample to scale: 0 x (0 / 0) before.
        {"end not after begin", T0 + 10'000, T0 + 10'000, false, ImExportToolkit::export_status_empty, 0},
        {"reversed", T0 + 10'000, T0, false, ImExportToolkit::export_status_empty, 0},
        {"cancelled", T0, T0 + 95'000, true, ImExportToolkit::export_status_stopped, 12345},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SmConfig config{
            .begin = c.begin, .end = c.end, .recording = Recording(coded, times), .directory = "unused"};
        CmQVStillImageExportToolkit toolkit(config.Xml());
        // Called before Estimate starts: the request must hold until then and end the estimate as
        // stopped.
        if (c.cancelled)
            toolkit.StopEstimation();
        // A start value that tells "set to 0" from "left alone": the empty cases must overwrite
        // it, the cancelled one must not.
        uint64_t size = 12345;
        EXPECT_EQ(c.status, toolkit.Estimate(&size));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(100, toolkit.GetProgress(nullptr));
        // The path is relative, so this looks in the working directory: an estimate must not
        // create the export directory.
        EXPECT_FALSE(std::filesystem::exists("unused"));
    }
}

// Run by the crash test in a child process of its own, which it kills mid-span.
TEST(QVStillImageExportToolkit, DISABLED_ExportUntilKilled)
{
    // Names the file that holds the configuration. gtest passes over tests with the DISABLED_
    // prefix unless told otherwise, so a normal run does not get here without the variable.
    const char* path = std::getenv("QM_TEST_STILL_IMAGE_EXPORT");
    ASSERT_NE(nullptr, path);
    std::ifstream file(path);
    // Reads the whole file unchanged, white space included; the empty braces give the iterator for
    // its end.
    CmQVStillImageExportToolkit toolkit(std::string(std::istreambuf_iterator<char>(file), {}));
    ImExportData* result = nullptr;
    toolkit.Export(result, nullptr);
}

// SIGKILL cannot be caught, so no clean-up code runs in the child. That the visible pictures are
// whole has to follow from the way each one is written, not from a handler or a destructor.
TEST(QVStillImageExportToolkit, AKilledExportLeavesOnlyWholePictures)
{
    const NmTestSupport::CmTempDirectory folder;
    const std::string directory = folder / "out";
    // The last of the 1,000 frames lies at T0 + 39,960, so the span takes them all in.
    const SmConfig config{
        .end = T0 + 1'000'000, .recording = Recording(Mjpeg(), Every(40, 1000)), .directory = directory};
    // The configuration is too long for the environment itself.
    std::ofstream(folder / "config.xml") << config.Xml();
    // Must be set before the child starts, which receives it with the environment.
    const NmTestSupport::CmScopedEnvironmentVariable variable("QM_TEST_STILL_IMAGE_EXPORT", folder / "config.xml");
    // The link is resolved to the path of this test program. The filter limits the child to the
    // one disabled test; without it the child would run this test too and start further children.
    NmTestSupport::CmChildProcess child({std::filesystem::read_symlink("/proc/self/exe").string(),
                                         "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=QVStillImageExportToolkit.DISABLED_ExportUntilKilled"});
    // Ten finished pictures show that the child is in the middle of its export.
    while (Pictures(directory).size() < 10)
        std::this_thread::yield();
    child.Kill(SIGKILL);
    // 128 plus the signal number, 137 here, is how a shell reports death by a signal; a child that
    // ended by itself gives another value.
    EXPECT_EQ(128 + SIGKILL, child.Wait(10'000));
    // The picture in progress may remain under its hidden name, which Pictures leaves out.
    const std::set<std::string> pictures = Pictures(directory);
    EXPECT_LE(10u, pictures.size());
    // Fewer files than frames: the kill came before the export was complete.
    EXPECT_GT(1000u, pictures.size());
    for (const std::string& name : pictures)
        ExpectWholeJpeg(directory + "/" + name);
}
} // namespace
