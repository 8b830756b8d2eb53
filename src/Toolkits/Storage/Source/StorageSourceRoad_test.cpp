/*
 * Drives the storage source toolkit against recordings in real bank directories: reading both
 * ways, moving, merging tables, using a nested server, sharing between threads, and failing when
 * files cannot be read or are gone. The StorageSourceRoad fixture holds the master password
 * setting, a temporary folder and a writer; tests write tables with it, then connect a toolkit and
 * read. ReadForward and ItemOf copy what the toolkit hands out into plain SmItem values, so the
 * comparisons no longer need the toolkit's data. Most times are small millisecond numbers that can
 * be checked by hand.
 */
#include "Toolkits/Storage/Source/QVTStorageSourceToolkit.h"
#include "Toolkits/Storage/Source/StorageSourceTestSupport.h"

#include "Platform/FileSystem/FileFaults.h"
#include "Primitives/Common/Error.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/ScopedLibrary.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/DictionaryToolkit.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmStorageSourceTest;

// Asked for at Connect and looked up again on the data. Motion_Sequence and Recording_Sequence are
// accepted as names but make no property, so they do not appear in the expected maps.
const property_names_t AllNames = {"Next_Begin_Time",   "Next_End_Time",   "Prev_Begin_Time",     "Prev_End_Time",
                                   "Sequence_Number",   "Has_Motion",      "Recorded_Signatures", "Exported_Signatures",
                                   "Export_Disallowed", "Motion_Sequence", "Recording_Sequence"};

// A property as text, so that expectations read as a table; absent properties are left out.
std::map<std::string, std::string> PropertiesOf(const ImData& data)
{
    std::map<std::string, std::string> found;
    for (const auto& name : AllNames)
    {
        ImProperty* property = data.GetProperty(name);
        if (property == nullptr)
            continue;
        // The first type that fits decides the text. A property of none of these types is left out
        // just like an absent one.
        if (const auto* time = dynamic_cast<const ImUTCTimeProperty*>(property))
            found[name] = std::to_string(time->GetValue());
        else if (const auto* number = dynamic_cast<const ImInt64Property*>(property))
            found[name] = std::to_string(number->GetValue());
        else if (const auto* flag = dynamic_cast<const ImBooleanProperty*>(property))
            found[name] = flag->GetValue() ? "true" : "false";
        else if (const auto* bytes = dynamic_cast<const ImByteArrayProperty*>(property))
            found[name] = std::string(bytes->GetValue().begin(), bytes->GetValue().end());
    }
    return found;
}

// Values copied out of a packet, still usable after the item that held it is deleted.
struct SmPacket
{
    int64_t begin;
    std::string payload;
    std::map<std::string, std::string> properties;
};

struct SmItem
{
    int64_t begin;
    std::vector<SmPacket> packets;
    std::map<std::string, std::string> properties;
};

SmItem ItemOf(const ImData& data)
{
    // The cast to a reference throws std::bad_cast for data that holds no packets. Payloads are
    // copied by size, so zero bytes inside them survive.
    SmItem item{data.GetBeginTimeStamp(), {}, PropertiesOf(data)};
    for (const ImMediaData* packet : dynamic_cast<const ImMediaDataVector&>(data).GetMediaData())
        item.packets.push_back(
            {packet->GetBeginTimeStamp(),
             std::string(reinterpret_cast<const char*>(packet->GetMediaBodyPointer()), packet->GetMediaBodySize()),
             PropertiesOf(*packet)});
    return item;
}

// Every item from the first on, as a reader going forward sees them.
std::vector<SmItem> ReadForward(ImPlaybackSourceToolkit& toolkit)
{
    std::vector<SmItem> items;
    // Having no first item gives an empty list and not a failure, so callers check the number of
    // items themselves.
    if (toolkit.MoveFirst() != ImPlaybackSourceToolkit::move_status_ok)
        return items;
    // MoveFirst already stands on an item, so it is read before the first MoveNext; moving first
    // would skip it.
    do
    {
        ImData* data = nullptr;
        EXPECT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, toolkit.GetData(data));
        std::unique_ptr<ImData> held(data);
        // A failed expectation does not stop the loop, so the pointer can still be null here.
        if (held)
            items.push_back(ItemOf(*held));
    } while (toolkit.MoveNext() == ImPlaybackSourceToolkit::move_status_ok);
    return items;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

class StorageSourceRoad : public ::testing::Test
{
protected:
    // The tables named are looked for in the fixture's one bank. Callers write the attributes with
    // a leading blank.
    std::string Configuration(const std::vector<std::string>& names, const std::string& attributes = "")
    {
        return SourceConfiguration(TableElement(names, {{m_writer.GetBank(), ""}}, attributes));
    }

    // Two plain items, a third of three packets; a motion stretch meets the second item and the
    // second packet of the third; the first item carries signatures, the second may not be
    // exported.
    void WriteCamera()
    {
        // The items cover 1000 to 1040, 1040 to 1080 and 1100 to 1160, all within one recorded
        // stretch of number 7. The signatures end at 1030, before the second item begins, so only
        // the first item meets them.
        std::vector<SmColumnRecord> records = {
            {StorageColumnMedia, AudioRecord(1000, 1040, "one")},
            {StorageColumnMedia, AudioRecord(1040, 1080, "two", 2)},
            {StorageColumnMedia, AudioGroup({{1100, 1120}, {1120, 1140}, {1140, 1160}}, "three")},
            {StorageColumnRecordingSequence, Record(1000, 1200, {}, 7)},
            {StorageColumnRecordedSignatures, Record(1000, 1030, Bytes("rec"))},
            {StorageColumnExportedSignatures, Record(1000, 1030, Bytes("exp"))}};
        // A stretch is itself a list of records. The first one, 1045 to 1050, lies in the second
        // item; the other, 1125 to 1130, lies in the packet from 1120 to 1140.
        for (const auto& stretch : {MotionStretch(1045, 1050), MotionStretch(1125, 1130)})
            records.insert(records.end(), stretch.begin(), stretch.end());
        m_writer.Write("Cam 1", records);
    }

    // Members are made in this order and destroyed in reverse: the setting is there before the
    // writer and outlives it, and the writer's bank lies inside the folder.
    NmTestSupport::CmScopedEnvironmentVariable m_masterPassword{MasterPasswordSetting, MasterPassword};
    NmTestSupport::CmTempDirectory m_folder;
    CmRecordingWriter m_writer{m_folder / "bank"};
};

// Each item carries what was written with it, its neighbours' times and the motion that meets it.
TEST_F(StorageSourceRoad, OneTablePlaysBackWithItsProperties)
{
    WriteCamera();
    CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1"}));
    property_names_t supported;
    toolkit.Connect(AllNames, supported, 0);
    // With a single table no requested name is withdrawn.
    EXPECT_EQ(AllNames, supported);
    const std::vector<SmItem> items = ReadForward(toolkit);
    ASSERT_EQ(3u, items.size());

    using Props = std::map<std::string, std::string>;
    EXPECT_EQ(1000, items[0].begin);
    // The first item has no earlier neighbour, so both Prev entries are absent and not zero.
    EXPECT_EQ((Props{{"Next_Begin_Time", "1040"},
                     {"Next_End_Time", "1080"},
                     {"Sequence_Number", "7"},
                     {"Has_Motion", "false"},
                     {"Recorded_Signatures", "rec"},
                     {"Exported_Signatures", "exp"},
                     {"Export_Disallowed", "false"}}),
              items[0].properties);
    ASSERT_EQ(1u, items[0].packets.size());
    EXPECT_EQ("one", items[0].packets[0].payload);
    // Packets carry only the sequence number and the motion flag; neighbours, signatures and the
    // export flag stay with the item.
    EXPECT_EQ((Props{{"Sequence_Number", "7"}, {"Has_Motion", "false"}}), items[0].packets[0].properties);

    // The next end of 1160 is that of the whole group, not of its first packet, which ends at
    // 1120. No signatures appear, as theirs ended at 1030.
    EXPECT_EQ((Props{{"Prev_Begin_Time", "1000"},
                     {"Prev_End_Time", "1040"},
                     {"Next_Begin_Time", "1100"},
                     {"Next_End_Time", "1160"},
                     {"Sequence_Number", "7"},
                     {"Has_Motion", "true"},
                     {"Export_Disallowed", "true"}}),
              items[1].properties);
    EXPECT_EQ((Props{{"Sequence_Number", "7"}, {"Has_Motion", "true"}}), items[1].packets[0].properties);

    EXPECT_EQ(1100, items[2].begin);
    EXPECT_EQ("1040", items[2].properties.at("Prev_Begin_Time"));
    // The last item has no later neighbour.
    EXPECT_EQ(0u, items[2].properties.count("Next_Begin_Time"));
    ASSERT_EQ(3u, items[2].packets.size());
    // Motion is decided packet by packet: 1125 to 1130 touches only the middle one of the three.
    const char* motion[] = {"false", "true", "false"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(1100 + 20 * static_cast<int64_t>(i), items[2].packets[i].begin);
        EXPECT_EQ("three", items[2].packets[i].payload);
        EXPECT_EQ((Props{{"Sequence_Number", "7"}, {"Has_Motion", motion[i]}}), items[2].packets[i].properties);
    }
    toolkit.Disconnect();
}

// Without requested properties neither the items nor their packets carry any.
TEST_F(StorageSourceRoad, NothingRequestedGivesEmptySets)
{
    WriteCamera();
    CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1"}));
    toolkit.Connect(0);
    const std::vector<SmItem> items = ReadForward(toolkit);
    // Asking for no properties must not change which items are read.
    ASSERT_EQ(3u, items.size());
    for (const SmItem& item : items)
    {
        EXPECT_TRUE(item.properties.empty());
        for (const SmPacket& packet : item.packets)
            EXPECT_TRUE(packet.properties.empty());
    }
}

// Read backwards, each item is read into the room of a larger or smaller one before it, with or
// without packets of its own, and still gives what forward reading gave.
TEST_F(StorageSourceRoad, BackwardReadingGivesTheItemsForwardReadingGave)
{
    WriteCamera();
    // Read from the end, the packet counts go 1, 3, 1, 2 and the payloads from the longest to a
    // single letter and up again, so an item that kept something of the one read before it would
    // differ.
    m_writer.Write("Cam 2", {{StorageColumnMedia, AudioGroup({{900, 920}, {920, 940}}, "a longer payload")},
                             {StorageColumnMedia, AudioRecord(1000, 1040, "b")},
                             {StorageColumnMedia, AudioGroup({{1100, 1120}, {1120, 1140}, {1140, 1160}}, "c")},
                             {StorageColumnMedia, AudioRecord(1200, 1240, "the longest payload of all")}});
    for (const std::string table : {"Cam 1", "Cam 2"})
    {
        CmQVTStorageSourceToolkit toolkit(Configuration({table}));
        property_names_t supported;
        toolkit.Connect(AllNames, supported, 0);
        const std::vector<SmItem> forward = ReadForward(toolkit);
        std::vector<SmItem> backward;
        ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, toolkit.MoveLast());
        do
        {
            ImData* data = nullptr;
            ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, toolkit.GetData(data));
            const std::unique_ptr<ImData> held(data);
            // Inserting at the front puts the items back in time order, so both lists can be
            // compared index by index.
            backward.insert(backward.begin(), ItemOf(*held));
        } while (toolkit.MovePrevious() == ImPlaybackSourceToolkit::move_status_ok);
        ASSERT_EQ(forward.size(), backward.size()) << table;
        // Guards against two empty or very short lists that would agree without proving anything.
        ASSERT_GE(forward.size(), 3u) << table;
        for (size_t i = 0; i < forward.size(); ++i)
        {
            EXPECT_EQ(forward[i].begin, backward[i].begin) << table << " item " << i;
            EXPECT_EQ(forward[i].properties, backward[i].properties) << table << " item " << i;
            ASSERT_EQ(forward[i].packets.size(), backward[i].packets.size()) << table << " item " << i;
            for (size_t p = 0; p < forward[i].packets.size(); ++p)
            {
                EXPECT_EQ(forward[i].packets[p].begin, backward[i].packets[p].begin);
                EXPECT_EQ(forward[i].packets[p].payload, backward[i].packets[p].payload);
                EXPECT_EQ(forward[i].packets[p].properties, backward[i].packets[p].properties);
            }
        }
        toolkit.Disconnect();
    }
}

// A neighbour that begins at 00:00:00.001 cannot be told from none; its end still counts.
TEST_F(StorageSourceRoad, ANeighbourAtTheFirstMillisecondReadsAsNone)
{
    m_writer.Write("Early",
                   {{StorageColumnMedia, AudioRecord(1, 5, "a")}, {StorageColumnMedia, AudioRecord(10, 20, "b")}});
    CmQVTStorageSourceToolkit toolkit(Configuration({"Early"}));
    property_names_t supported;
    toolkit.Connect({"Prev_Begin_Time", "Prev_End_Time"}, supported, 0);
    const std::vector<SmItem> items = ReadForward(toolkit);
    ASSERT_EQ(2u, items.size());
    // Both names were requested, yet only the end time of the record from 1 to 5 comes back.
    EXPECT_EQ((std::map<std::string, std::string>{{"Prev_End_Time", "5"}}), items[1].properties);
}

// The moves along the time line: to a time, back, and from one recorded stretch to the next
// while the items are media records.
TEST_F(StorageSourceRoad, MovesStepTheNavigationAndSequenceColumns)
{
    // Items a and b share the first stretch, 1000 to 1020; c lies alone in the second, from 5000.
    m_writer.Write("Cam 2", {{StorageColumnMedia, AudioRecord(1000, 1010, "a")},
                             {StorageColumnMedia, AudioRecord(1010, 1020, "b")},
                             {StorageColumnMedia, AudioRecord(5000, 5010, "c")},
                             {StorageColumnRecordingSequence, Record(1000, 1020, {}, 1)},
                             {StorageColumnRecordingSequence, Record(5000, 5010, {}, 2)}});
    CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 2"}));
    property_names_t supported;
    toolkit.Connect({"Sequence_Number"}, supported, 0);
    // Reads the item at the cursor without moving it, so it can be called repeatedly for the same
    // item. Without an item it returns an empty SmItem, on which at() throws.
    const auto current = [&toolkit]
    {
        ImData* data = nullptr;
        EXPECT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, toolkit.GetData(data));
        std::unique_ptr<ImData> held(data);
        return held ? ItemOf(*held) : SmItem{};
    };
    using Status = ImPlaybackSourceToolkit::move_status_t;
    EXPECT_EQ(Status::move_status_ok, toolkit.MoveFirst());
    // Goes from 1000 straight to 5000 and passes over the item at 1010, which belongs to the same
    // stretch.
    EXPECT_EQ(Status::move_status_ok, toolkit.MoveNextSequence());
    EXPECT_EQ(5000, current().begin);
    EXPECT_EQ("2", current().properties.at("Sequence_Number"));
    EXPECT_EQ(Status::move_status_no_data, toolkit.MoveNext());
    // The time 1015 falls inside b, which begins at 1010. The cursor can still be placed after the
    // move before it found nothing.
    EXPECT_EQ(Status::move_status_ok, toolkit.MoveTo(1015, ImPlaybackSourceToolkit::search_at_or_before));
    EXPECT_EQ("b", current().packets.at(0).payload);
    EXPECT_EQ(Status::move_status_ok, toolkit.MovePrevious());
    EXPECT_EQ(1000, current().begin);
    EXPECT_EQ(Status::move_status_no_data, toolkit.MovePrevious());
    EXPECT_EQ(Status::move_status_ok, toolkit.MoveLast());
    EXPECT_EQ(5000, current().begin);
    // The last item begins at 5000, so nothing lies after 9000.
    EXPECT_EQ(Status::move_status_no_data, toolkit.MoveTo(9000, ImPlaybackSourceToolkit::search_after));
}

// Stepped along a sequence column, each item is the stretch itself.
TEST_F(StorageSourceRoad, SequenceColumnsPlayBackTheirStretches)
{
    WriteCamera();
    // The camera has three media items, but one recording stretch and two motion stretches, so the
    // number of items shows which column is stepped.
    const struct
    {
        const char* column;
        std::vector<std::pair<int64_t, int64_t>> stretches;
    } cases[] = {
        {"Recording_Sequence", {{1000, 1200}}},
        {"Motion_Sequence", {{1045, 1050}, {1125, 1130}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.column);
        CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1"}, std::string(" column=\"") + c.column + "\""));
        toolkit.Connect(0);
        std::vector<std::pair<int64_t, int64_t>> read;
        ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, toolkit.MoveFirst());
        do
        {
            ImData* data = nullptr;
            ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, toolkit.GetData(data));
            std::unique_ptr<ImData> held(data);
            // The items are read directly and not through ItemOf, which expects a vector of
            // packets.
            read.emplace_back(held->GetBeginTimeStamp(), held->GetEndTimeStamp());
        } while (toolkit.MoveNext() == ImPlaybackSourceToolkit::move_status_ok);
        EXPECT_EQ(c.stretches, read);
    }
}

// An empty table has no record at the cursor: each GetData is a stream error, and the toolkit
// stays connected.
TEST_F(StorageSourceRoad, AnEmptyTableGivesNoRecordDataAndStaysConnected)
{
    m_writer.Write("Empty", {});
    CmQVTStorageSourceToolkit toolkit(Configuration({"Empty"}));
    toolkit.Connect(0);
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, toolkit.MoveFirst());
    // The second attempt shows that the first error did not end the connection.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ImData* data = nullptr;
        try
        {
            toolkit.GetData(data);
            ADD_FAILURE() << "no error";
        }
        catch (const ImStreamError& error)
        {
            EXPECT_EQ(0, error.GetErrorCode());
            EXPECT_NE(std::string::npos, error.GetDetail().find("No Record Data")) << error.GetDetail();
            EXPECT_NE(std::string::npos, error.GetDetail().find("CmQVTStorageSourceToolkit::GetData"));
        }
        // An error leaves the pointer null, so there is nothing to free.
        EXPECT_EQ(nullptr, data);
    }
    // Still answered with a status after two errors, where a toolkit that is not connected would
    // throw.
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, toolkit.MoveLast());
}

// Two tables read as one time line; the properties merged tables cannot carry are withdrawn.
TEST_F(StorageSourceRoad, TwoTablesMergeIntoOneTimeLine)
{
    // The records of the two tables alternate in time, so a reader that finished one table before
    // the other would give a different order.
    m_writer.Write("North", {{StorageColumnMedia, AudioRecord(1000, 1010, "n1")},
                             {StorageColumnMedia, AudioRecord(1020, 1030, "n2")},
                             {StorageColumnRecordingSequence, Record(1000, 1010, {}, 1)},
                             {StorageColumnRecordingSequence, Record(1020, 1030, {}, 3)}});
    m_writer.Write("South", {{StorageColumnMedia, AudioRecord(1010, 1020, "s1")},
                             {StorageColumnMedia, AudioRecord(1030, 1040, "s2")},
                             {StorageColumnRecordingSequence, Record(1010, 1020, {}, 2)},
                             {StorageColumnRecordingSequence, Record(1030, 1040, {}, 4)}});
    CmQVTStorageSourceToolkit toolkit(Configuration({"North", "South"}));
    property_names_t supported;
    toolkit.Connect(AllNames, supported, 0);
    // Has_Motion, both signature properties and Motion_Sequence are the four names that are
    // missing from the full list.
    EXPECT_EQ((property_names_t{"Next_Begin_Time", "Next_End_Time", "Prev_Begin_Time", "Prev_End_Time",
                                "Sequence_Number", "Export_Disallowed", "Recording_Sequence"}),
              supported);
    std::vector<std::string> read;
    for (const SmItem& item : ReadForward(toolkit))
        read.push_back(item.packets.at(0).payload + " " + item.properties.at("Sequence_Number"));
    // Each item takes the sequence number from its own table, so the merged line counts 1, 2, 3,
    // 4.
    EXPECT_EQ((std::vector<std::string>{"n1 1", "s1 2", "n2 3", "s2 4"}), read);
}

// A table no bank holds is looked for in the archives through an empty stand-in in a temporary
// bank, which goes with the connection; with archives off it is refused.
TEST_F(StorageSourceRoad, TablesOutsideTheBanksGetAStandInOnlyWithArchives)
{
    m_writer.Write("Cam 1", {{StorageColumnMedia, AudioRecord(1000, 1010, "a")},
                             {StorageColumnRecordingSequence, Record(1000, 1010, {}, 1)}});
    // Stand-ins of this test only: the temporary folder is shared with other runs.
    std::set<std::filesystem::path> earlier;
    const auto standIns = [&earlier]
    {
        std::vector<std::filesystem::path> found;
        const auto temporary = std::filesystem::temp_directory_path();
        for (const auto& entry : std::filesystem::directory_iterator(temporary))
            if (entry.is_directory() && entry.path().filename().string().size() == 36 &&
                std::filesystem::exists(entry.path() / "Archived Only") && earlier.count(entry.path()) == 0)
                found.push_back(entry.path());
        return found;
    };
    // This first call runs while the list is still empty and therefore returns whatever other runs
    // have left behind.
    for (const auto& path : standIns())
        earlier.insert(path);
    {
        CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1", "Archived Only"}));
        toolkit.Connect(0);
        const auto banks = standIns();
        ASSERT_EQ(1u, banks.size());
        std::vector<SmItem> items = ReadForward(toolkit);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ("a", items[0].packets.at(0).payload);
        toolkit.Disconnect();
        // The toolkit still exists here, so it is Disconnect that removed the bank and not the
        // destructor.
        EXPECT_FALSE(std::filesystem::exists(banks[0]));
    }
    CmQVTStorageSourceToolkit refusing(Configuration({"Cam 1", "Archived Only"}, " include_archives=\"NO\""));
    try
    {
        refusing.Connect(0);
        ADD_FAILURE() << "connected";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("Not all of the tables can be opened.", error.GetMessage());
    }
    // The refused Connect leaves no temporary bank behind.
    EXPECT_TRUE(standIns().empty());
    // After the failure the toolkit counts as not connected.
    EXPECT_THROW(refusing.MoveFirst(), ImNotConnectedError);
}

// A Connect that fails leaves nothing started: once the missing bank directory exists, the next
// Connect succeeds.
TEST_F(StorageSourceRoad, AFailedConnectLeavesTheNextOneFree)
{
    m_writer.Write("Cam 1", {{StorageColumnMedia, AudioRecord(1000, 1010, "a")}});
    const std::string missing = m_folder / "later";
    // The table lies in the first bank, which exists; only the second directory is missing.
    CmQVTStorageSourceToolkit toolkit(
        SourceConfiguration(TableElement({"Cam 1"}, {{m_writer.GetBank(), ""}, {missing, ""}})));
    try
    {
        toolkit.Connect(0);
        ADD_FAILURE() << "connected";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("Specified database bank directory '" + missing + "' does not exist", error.GetMessage());
    }
    // Makes the missing directory with a bank in it. Its table is not one the configuration names,
    // so it adds no items.
    CmRecordingWriter(missing).Write("Other", {});
    // The same toolkit object is used again, so anything the failed attempt had left running would
    // get in the way here.
    toolkit.Connect(0);
    EXPECT_EQ(1u, ReadForward(toolkit).size());
}
} // namespace

namespace
{
// The identifiers are indexed by column kind, so their order in the array must follow the
// enumeration.
std::string BlockFile(const std::string& bank, const std::string& table)
{
    return (std::filesystem::path(bank) / table / StorageColumnIdentifiers[StorageColumnMedia] / "block0.blk").string();
}

// A block file that cannot be read makes GetData a stream error; the cursor is reopened and the
// next GetData serves the item.
TEST_F(StorageSourceRoad, AReadFaultIsAStreamErrorAndTheNextReadServes)
{
    WriteCamera();
    CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1"}));
    toolkit.Connect(0);
    // The cursor is placed before the faults are set, so the move does not meet them. The time
    // 1050 lies in the item from 1040 to 1080.
    ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, toolkit.MoveTo(1050, ImPlaybackSourceToolkit::search_nearest));
    NmPlatform::CmFileFaultScope faults;
    const std::string block = BlockFile(m_writer.GetBank(), "Cam 1");
    // Reading and opening both fail, so neither a file that is already open nor one opened anew
    // can serve the record.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Read, block, EIO);
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, block, EIO);
    ImData* data = nullptr;
    EXPECT_THROW(toolkit.GetData(data), ImStreamError);
    EXPECT_EQ(nullptr, data);
    NmPlatform::CmFileFaults::Clear();
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, toolkit.GetData(data));
    std::unique_ptr<ImData> held(data);
    // The item is the one reached before the fault, although no move was made in between: the
    // reopened cursor has kept its position.
    EXPECT_EQ(1040, held->GetBeginTimeStamp());
}

// The bank's files vanish under a connected toolkit that has read nothing yet: the first read
// is a stream error, no item comes from the vanished bank, every call is a stream error or finds
// nothing, none crashes, and the toolkit disconnects.
TEST_F(StorageSourceRoad, ABankRemovedUnderTheToolkitGivesStreamErrors)
{
    WriteCamera();
    CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1"}));
    toolkit.Connect(0);
    std::filesystem::remove_all(m_writer.GetBank());
    ImData* data = nullptr;
    EXPECT_THROW(toolkit.GetData(data), ImStreamError);
    EXPECT_EQ(nullptr, data);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // A status other than ok and a stream error are both accepted; an exception of another
        // type would leave the test and fail it.
        try
        {
            EXPECT_NE(ImPlaybackSourceToolkit::move_status_ok, toolkit.MoveNext());
        }
        catch (const ImStreamError&)
        {
        }
        try
        {
            EXPECT_NE(ImPlaybackSourceToolkit::get_data_status_ok, toolkit.GetData(data));
        }
        catch (const ImStreamError&)
        {
        }
        EXPECT_EQ(nullptr, data) << "an item from a bank that is gone";
        // The pointer is set here only if the expectation above has failed. Freeing and clearing
        // it lets the next round start from null.
        delete data;
        data = nullptr;
    }
    toolkit.Disconnect();
}

// Eight threads share one toolkit: each call is served whole under the toolkit's lock.
TEST_F(StorageSourceRoad, EightThreadsShareOneToolkit)
{
    WriteCamera();
    CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1"}));
    property_names_t supported;
    toolkit.Connect(AllNames, supported, 0);
    // The threads only count failures; the total is checked once, after all of them have been
    // joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&toolkit, &failures, t]
            {
                for (int round = 0; round < 10; ++round)
                {
                    try
                    {
                        // The restarts are staggered: thread 0 goes to the first item in rounds 0,
                        // 3, 6 and 9, thread 1 in rounds 2, 5 and 8. The status is not checked, as
                        // another thread may already have moved the cursor to the end.
                        if ((round + t) % 3 == 0)
                            toolkit.MoveFirst();
                        else
                            toolkit.MoveNext();
                        ImData* data = nullptr;
                        if (toolkit.GetData(data) == ImPlaybackSourceToolkit::get_data_status_ok)
                        {
                            // Another thread can move the cursor between this thread's move and
                            // its GetData, so any of the three items is right. A begin time that
                            // was not written would mean a mixed-up read.
                            const int64_t begin = data->GetBeginTimeStamp();
                            if (begin != 1000 && begin != 1040 && begin != 1100)
                                ++failures;
                            delete data;
                        }
                    }
                    catch (const ImToolkitError&)
                    {
                        // Only toolkit errors are counted; an exception of another kind leaving
                        // the thread's function would end the process.
                        ++failures;
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

// Four toolkits read one bank at once, each through its own server.
TEST_F(StorageSourceRoad, FourToolkitsReadOneBankEachWithItsServer)
{
    WriteCamera();
    // One list for each thread, made before the threads start, so each writes to its own element
    // and no lock is needed.
    std::vector<std::vector<int64_t>> read(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < read.size(); ++t)
        threads.emplace_back(
            [this, &read, t]
            {
                // Toolkit and connection belong to the thread; only the bank's files are shared.
                CmQVTStorageSourceToolkit toolkit(Configuration({"Cam 1"}));
                toolkit.Connect(0);
                for (const SmItem& item : ReadForward(toolkit))
                    read[t].push_back(item.begin);
            });
    for (auto& thread : threads)
        thread.join();
    for (const auto& begins : read)
        EXPECT_EQ((std::vector<int64_t>{1000, 1040, 1100}), begins);
}
} // namespace

namespace
{
// A toolkit of the test copy of the library, given back through its DeleteInstance.
struct SmLibraryToolkit
{
    // Held by reference, so the library has to outlive this record. In the test it is declared
    // first and therefore destroyed last.
    CmScopedLibrary& library;
    ImToolkit* toolkit;
    // Runs as well when an assertion leaves the test early.
    ~SmLibraryToolkit() { library.destroy(toolkit); }
};

// A configuration may nest the server: a dictionary reference to a started storage server of
// the library, which the reader uses without starting or stopping it, for one Connect after the
// other.
TEST_F(StorageSourceRoad, ANestedServerIsUsedAsItIs)
{
    WriteCamera();
    CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    SmLibraryToolkit dictionary{
        library, library.create("<toolkit type=\"generic\"><provider>kln</provider><config/></toolkit>")};
    auto& names = dynamic_cast<ImDictionaryToolkit&>(*dictionary.toolkit);
    names.Add("storage road", "<toolkit type=\"generic\"><provider>storageserver</provider></toolkit>");
    {
        // Refers to the server by the name it was added under, so the source finds that server and
        // does not describe one of its own.
        const std::string nested = "<toolkit type=\"generic\"><provider>kln</provider><config><lookup name=\"storage "
                                   "road\"/></config></toolkit>";
        SmLibraryToolkit source{
            library,
            library.create(SourceConfiguration("<get_source>" + nested +
                                               TableElement({"Cam 1"}, {{m_writer.GetBank(), ""}}) + "</get_source>")
                               .c_str())};
        auto& playback = dynamic_cast<ImPlaybackSourceToolkit&>(*source.toolkit);
        // The second round would fail if the first Disconnect had stopped the server.
        for (int connection = 0; connection < 2; ++connection)
        {
            playback.Connect(0);
            EXPECT_EQ(3u, ReadForward(playback).size());
            playback.Disconnect();
        }
        // The source is disconnected but still exists, and while it does the dictionary refuses to
        // give up the entry.
        EXPECT_THROW(names.Remove("storage road"), ImInvalidOperationError);
    }
    // With the source gone at the end of the inner scope, the entry can be removed.
    names.Remove("storage road");
}
} // namespace

namespace
{
// Bank paths holding a quote, an apostrophe and a bracket attach with their own passwords, and a
// path written to select another bank's authorization gets none, as its bank has none.
TEST_F(StorageSourceRoad, EachBankAttachesWithItsOwnPassword)
{
    const struct
    {
        std::string path;
        std::string password;
    } banks[] = {
        {m_folder / "q\"uote", "quote-pass-123"},
        {m_folder / "it's", "apostrophe-pw1"},
        {m_folder / "x]y", "bracket-pass-1"},
        {m_folder / "a\" or \"1\"=\"1", ""},
    };
    std::vector<std::pair<std::string, std::string>> configured;
    for (size_t i = 0; i < std::size(banks); ++i)
    {
        // The writer is a temporary that is gone at the end of this statement, before a toolkit
        // opens the bank. The payload is the bank's index, which later tells whose item was read.
        CmRecordingWriter(banks[i].path, banks[i].password)
            .Write("Cam " + std::to_string(i), {{StorageColumnMedia, AudioRecord(1000, 1010, std::to_string(i))}});
        std::string escaped;
        // Only the double quote is written as an entity; an apostrophe and a bracket can stand in
        // element text as they are.
        for (const char c : banks[i].path)
            escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        configured.emplace_back(escaped, banks[i].password);
    }
    for (size_t i = 0; i < std::size(banks); ++i)
    {
        SCOPED_TRACE(banks[i].path);
        // Each toolkit is given all four banks but a single table, so it has to attach banks with
        // different passwords to reach the one that holds its table.
        CmQVTStorageSourceToolkit toolkit(SourceConfiguration(TableElement({"Cam " + std::to_string(i)}, configured)));
        toolkit.Connect(0);
        const std::vector<SmItem> items = ReadForward(toolkit);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(std::to_string(i), items[0].packets.at(0).payload);
    }
}
} // namespace
