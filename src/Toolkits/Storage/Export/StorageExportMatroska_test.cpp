// An exported table read back through the storage source and exported again, to Matroska: what
// ffprobe finds in the file is the recording as the camera made it.
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;

// The storage hands a group out as a block joined from its frames, which takes each key frame as
// the start of a sequence of its own, as a camera's stream marks it: the frames are written so.
void MarkSequences(const NmChainTest::SmCodedItems& video)
{
    int64_t sequenceBegin = 0;
    for (size_t i = 0; i < video.files.size(); ++i)
    {
        const int64_t time = video.times[i] - T0;
        if (video.keys[i])
            sequenceBegin = time;
        const std::vector<uint8_t> bytes = NmStreamAnalyzerTest::VideoPacket(
            {.sequenceNumber = static_cast<uint16_t>(i),
             .time = time,
             .sequenceBegin = sequenceBegin,
             .key = video.keys[i],
             .codec = 10,
             .payload = std::vector<uint8_t>(video.stream->Data(i), video.stream->Data(i) + video.stream->Size(i))});
        std::ofstream(video.files[i], std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// H.264 groups exported and read back go to Matroska as the recorder's would: ffprobe counts
// every picture at its recorded time.
TEST(StorageExportMatroska, TheReadBackSourceExportsToMatroskaAsRecorded)
{
    constexpr int Pictures = 50;
    const NmChainTest::SmCodedItems video = EncodeH264(Pictures, 10);
    MarkSequences(video);
    const CmBankFolder bank;
    CmStorageExportUnderTest exporter(ExportConfiguration(
        {.bank = bank.Bank()}, T0, T0 + 10'000, ProbeTrack(H264Groups(video, [](size_t) { return std::string(); }))));
    const SmExportOutcome outcome = exporter.Export();
    ASSERT_EQ(NmToolkit::ImExportToolkit::export_status_done, outcome.status);

    // The read-back configuration is a document of its own; nested, it loses its declaration.
    const std::string track = std::regex_replace(outcome.readBack, std::regex("<\\?xml[^>]*\\?>"), "");
    const std::string file = bank.Folder() / "again.mkv";
    NmToolkit::CmToolkitFactory factory;
    NmToolkit::ImToolkit* toolkit = factory.CreateToolkit(
        NmExportTest::ExportConfiguration(file, T0, T0 + 10'000, "<track type=\"video\">" + track + "</track>"));
    NmToolkit::ImExportData* result = nullptr;
    EXPECT_EQ(NmToolkit::ImExportToolkit::export_status_done,
              dynamic_cast<NmToolkit::ImExportToolkit&>(*toolkit).Export(result, nullptr));
    delete result;
    factory.DeleteToolkit(toolkit);

    // Every picture goes out as recorded on the H.264 track; nothing is transcoded onto the JPEG one.
    EXPECT_EQ("V_MPEG4/ISO/AVC V_MJPEG\n", NmExportTest::TrackCodecs(file));
    EXPECT_TRUE(NmExportTest::PacketTimes(file, "v:1").empty());
    std::vector<int64_t> recorded;
    for (const int64_t time : video.times)
        recorded.push_back(time - T0);
    EXPECT_EQ(recorded, NmExportTest::PacketTimes(file, "v:0"));
    EXPECT_EQ(std::to_string(Pictures),
              NmTestSupport::CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                           "stream=nb_read_frames -of csv=p=0 " +
                                           NmTestSupport::ShellQuoted(file) + " | tr -d '\\n'"));
}
} // namespace
