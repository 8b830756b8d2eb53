/*
 * Plays coded pictures and sound back out of recorded tables and checks what arrives: one test
 * exports them to a file and probes it with ffprobe, the other looks at the unsplit block that
 * signed items carry. Both encode pictures, cut them into groups at the key pictures, store each
 * group as one media record made by GroupRecord, add a recording-sequence record and write the
 * table before a toolkit opens the bank. The master password setting is in place before the writer
 * is made and stays until the test ends.
 */
#include "Toolkits/Storage/Source/QVTStorageSourceToolkit.h"
#include "Toolkits/Storage/Source/StorageSourceTestSupport.h"

#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "TestSupport/Command.h"
#include "TestSupport/FixtureScript.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/Core/DataProperty.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageSourceTest;
using NmChainTest::T0;

// A file that cannot be opened gives an empty vector and no error, so a missing packet would show
// up only later, as an empty record.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Writes UTC with the milliseconds as the fraction: 1500 becomes 1970-01-01T00:00:01.500Z. The
// time must not be negative, since division and remainder both round towards zero.
std::string Rfc3339(int64_t milliseconds)
{
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds % 1000));
    return text;
}

// A group of pictures as the recorder stores it: one record holding a recorded block of the
// coded pictures, from the first picture's time to the last one's.
NmDatabase::CmRecord GroupRecord(const NmChainTest::SmCodedItems& video, size_t first, size_t end)
{
    std::vector<uint8_t> payload;
    for (size_t i = first; i < end; ++i)
        payload.insert(payload.end(), video.stream->Data(i), video.stream->Data(i) + video.stream->Size(i));
    NmGenericByteData::CmGenericVideoByteDataBlock block(true);
    // The chain stops at the first call that returns false and leaves the later fields unset, so
    // one expectation covers them all. The block's end is the time at which its last picture
    // begins.
    const bool made = block.Allocate(payload.size()) && block.SetType(10) &&
                      block.SetImageCount(static_cast<uint16_t>(end - first)) &&
                      block.SetBeginTime(NmTimeStamp::CmTimeStamp(video.times[first])) &&
                      block.SetEndTime(NmTimeStamp::CmTimeStamp(video.times[end - 1])) &&
                      block.SetEndTimeExclusive(false);
    EXPECT_TRUE(made);
    std::copy(payload.begin(), payload.end(), block.GetPayload());
    // The record lasts 40 ms beyond its last picture's time, one picture at 25 a second, so
    // neighbouring groups meet without a gap: 25 pictures from T0 end at T0 + 1000, where the next
    // group starts. The record's data is the whole block buffer, not the payload alone.
    return Record(video.times[first], video.times[end - 1] + 40,
                  std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetSize()));
}

// ffprobe's lines of one entry of every packet of a stream.
std::vector<std::string> ProbePackets(const std::string& file, const std::string& stream, const std::string& entry)
{
    // The file name stands in single quotes for the shell, so it may hold blanks but no single
    // quote.
    std::istringstream lines(NmTestSupport::CommandOutput("ffprobe -v error -select_streams " + stream +
                                                          " -show_entries packet=" + entry + " -of csv=p=0 '" + file +
                                                          "'"));
    std::vector<std::string> values;
    // Empty lines are dropped, so the size of the result is the number of packets.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            values.push_back(line);
    return values;
}

// A recording of ffmpeg-made H.264 pictures and G.711 packets, each a media record of its own
// table, exported through "export"/"mkv" with storage sources as its tracks: the file holds
// every picture and every packet at its recorded time.
TEST(StorageSourceExport, RecordedTablesExportAsRecorded)
{
    // As the first local it is destroyed last, after the writer, the folder and the factory.
    NmTestSupport::CmScopedEnvironmentVariable masterPassword(MasterPasswordSetting, MasterPassword);
    NmTestSupport::CmTempDirectory folder;
    CmRecordingWriter writer(folder / "bank");

    constexpr int Pictures = 50;
    // At most 25 pictures form a group, so 50 give at least two. Without B-pictures the coding
    // order is also the display order, and the times rise through each group.
    const NmChainTest::SmCodedItems video =
        NmChainTest::EncodeItems("320x240", Pictures, "-c:v libx264 -bf 0 -g 25", "h264", 10);
    std::vector<SmColumnRecord> pictures;
    // A group runs from one key picture up to, but not including, the next: keys at 0 and 25 give
    // [0, 25) and [25, 50). Starting the end at first + 1 guarantees progress even if a group's
    // first picture is not marked as key.
    for (size_t first = 0; first < video.files.size();)
    {
        size_t end = first + 1;
        while (end < video.files.size() && !video.keys[end])
            ++end;
        pictures.push_back({NmToolkit::StorageColumnMedia, GroupRecord(video, first, end)});
        first = end;
    }
    // The stretch covers all the pictures, T0 to T0 + 2000, and holds no data of its own.
    pictures.push_back({NmToolkit::StorageColumnRecordingSequence, Record(T0, T0 + 40 * Pictures, {}, 1)});
    writer.Write("Road video", pictures);

    NmTestSupport::CmTempDirectory audioFolder;
    ASSERT_TRUE(NmTestSupport::FillFromFixtureScript(audioFolder, "testdata/Audio/make_decoder_packets.py",
                                                     {"testdata/GenericByteData/make_packets.py"}));
    constexpr int Packets = 50;
    std::vector<SmColumnRecord> packets;
    // Fifty packets of 20 ms follow each other without a gap and end at T0 + 1000, halfway through
    // the pictures.
    for (int i = 0; i < Packets; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "mulaw_%03d.bin", i);
        packets.push_back(
            {NmToolkit::StorageColumnMedia, Record(T0 + 20 * i, T0 + 20 * (i + 1), FileBytes(audioFolder / name))});
    }
    packets.push_back({NmToolkit::StorageColumnRecordingSequence, Record(T0, T0 + 20 * Packets, {}, 1)});
    writer.Write("Road audio", packets);

    // Each track nests a complete source configuration; both name the same bank but a different
    // table.
    const auto track = [&writer](const std::string& type, const std::string& table)
    {
        return "<track type=\"" + type + "\">" + SourceConfiguration(TableElement({table}, {{writer.GetBank(), ""}})) +
               "</track>";
    };
    const std::string output = folder / "road.mkv";
    NmToolkit::CmToolkitFactory factory;
    // The span of ten seconds outlasts the two seconds of pictures and the one second of sound, so
    // the recording sets where the tracks end.
    NmToolkit::ImToolkit* toolkit =
        factory.CreateToolkit("<toolkit type=\"export\"><provider>mkv</provider><config><file>" + output +
                              "</file><span begin=\"" + Rfc3339(T0) + "\" end=\"" + Rfc3339(T0 + 10'000) + "\"/>" +
                              track("video", "Road video") + track("audio", "Road audio") + "</config></toolkit>");
    NmToolkit::ImExportData* result = nullptr;
    EXPECT_EQ(NmToolkit::ImExportToolkit::export_status_done,
              dynamic_cast<NmToolkit::ImExportToolkit&>(*toolkit).Export(result, nullptr));
    factory.DeleteToolkit(toolkit);

    const std::vector<std::string> pictureTimes = ProbePackets(output, "v:0", "pts_time");
    ASSERT_EQ(static_cast<size_t>(Pictures), pictureTimes.size());
    // Times in the file count from the span's begin, so the last picture, number 49, stands at
    // 1.96 seconds.
    for (int i = 0; i < Pictures; ++i)
        EXPECT_DOUBLE_EQ(0.04 * i, std::stod(pictureTimes[static_cast<size_t>(i)])) << i;
    // Counts the pictures that decode, which a packet count alone would not prove. The line end is
    // cut off so that the text compares equal.
    EXPECT_EQ("50", NmTestSupport::CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                                 "stream=nb_read_frames -of csv=p=0 '" +
                                                 output + "' | tr -d '\\n'"));
    // The sound goes out decoded, from the span's begin to the end of the last packet.
    const std::vector<std::string> sound = ProbePackets(output, "a:0", "pts_time,duration_time");
    ASSERT_FALSE(sound.empty());
    // Reads up to the field of that number, counted from 0: field 1 of "0.98,0.02" is 0.02.
    const auto time = [](const std::string& line, size_t field)
    {
        std::istringstream values(line);
        std::string value;
        for (size_t i = 0; i <= field; ++i)
            std::getline(values, value, ',');
        return std::stod(value);
    };
    EXPECT_DOUBLE_EQ(0.0, time(sound.front(), 0));
    // The last packet's begin plus its duration is the end of the sound: 50 packets of 0.02
    // seconds make 1 second, with half a millisecond allowed.
    EXPECT_NEAR(0.02 * Packets, time(sound.back(), 0) + time(sound.back(), 1), 0.0005);
}

// A group of pictures whose record has recorded signatures is handed out with the block it was
// cut from, for the signing check; one without them carries none, whatever came before it.
TEST(StorageSourceExport, OnlyItemsWithRecordedSignaturesCarryTheirUnsplitBlock)
{
    NmTestSupport::CmScopedEnvironmentVariable masterPassword(MasterPasswordSetting, MasterPassword);
    NmTestSupport::CmTempDirectory folder;
    CmRecordingWriter writer(folder / "bank");
    constexpr int Pictures = 100;
    const NmChainTest::SmCodedItems video =
        NmChainTest::EncodeItems("160x120", Pictures, "-c:v libx264 -bf 0 -g 25", "h264", 10);
    std::vector<SmColumnRecord> records;
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t first = 0; first < video.files.size();)
    {
        size_t end = first + 1;
        while (end < video.files.size() && !video.keys[end])
            ++end;
        NmDatabase::CmRecord group = GroupRecord(video, first, end);
        // Kept as the expected value: the unsplit block must equal the stored record byte for
        // byte.
        blocks.emplace_back(group.GetData(), group.GetData() + group.GetSize());
        records.push_back({NmToolkit::StorageColumnMedia, group});
        // Every other group is signed: signed, unsigned and signed again follow each other. The
        // signatures end before the next group, which would otherwise meet them.
        if (blocks.size() % 2 == 1)
            records.push_back({NmToolkit::StorageColumnRecordedSignatures,
                               Record(video.times[first], video.times[end - 1] + 20, {'s', 'i', 'g'})});
        first = end;
    }
    // Fewer than three groups could not show signed, unsigned and signed again in a row.
    ASSERT_LE(3u, blocks.size());
    records.push_back({NmToolkit::StorageColumnRecordingSequence, Record(T0, T0 + 40 * Pictures, {}, 1)});
    writer.Write("Signed video", records);

    NmToolkit::CmQVTStorageSourceToolkit toolkit(
        SourceConfiguration(TableElement({"Signed video"}, {{writer.GetBank(), ""}})));
    NmToolkit::property_names_t supported;
    // Only the signatures are asked for; the unsplit block comes along with them without being
    // requested by name.
    toolkit.Connect({"Recorded_Signatures"}, supported, 0);
    ASSERT_EQ(NmToolkit::ImPlaybackSourceToolkit::move_status_ok, toolkit.MoveFirst());
    for (size_t item = 0; item < blocks.size(); ++item)
    {
        SCOPED_TRACE(item);
        NmToolkit::ImData* data = nullptr;
        ASSERT_EQ(NmToolkit::ImPlaybackSourceToolkit::get_data_status_ok, toolkit.GetData(data));
        // Takes over the item, so it is freed even when an assertion below leaves the test early.
        const std::unique_ptr<NmToolkit::ImData> held(data);
        // While writing, the count was taken after the block was added, so counts 1, 3 and 5 were
        // signed; these are items 0, 2 and 4.
        const bool signedGroup = item % 2 == 0;
        EXPECT_EQ(signedGroup, held->GetProperty("Recorded_Signatures") != nullptr);
        // The cast of a null property is null, so an absent property and one of another type both
        // read as none.
        const auto* unsplit = dynamic_cast<NmToolkit::ImDataProperty*>(
            held->GetProperty(NmToolkit::NmPropertyName::OrigNonConvDataForSigning));
        ASSERT_EQ(signedGroup, unsplit != nullptr);
        if (unsplit != nullptr)
        {
            const auto* block = dynamic_cast<const NmToolkit::ImMediaData*>(unsplit->GetValue());
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(blocks[item],
                      std::vector<uint8_t>(block->GetDataPointer(), block->GetDataPointer() + block->GetDataSize()));
        }
        const auto status = toolkit.MoveNext();
        // The move must succeed exactly while groups are left, which also proves that each group
        // gives one item.
        EXPECT_EQ(item + 1 < blocks.size(), status == NmToolkit::ImPlaybackSourceToolkit::move_status_ok);
    }
    toolkit.Disconnect();
}
} // namespace
