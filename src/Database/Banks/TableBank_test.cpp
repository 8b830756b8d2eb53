/*
 * Exercises a table bank on real directories: creating, opening, scanning, changing settings,
 * keeping accounts of bytes and time ranges, and rebuilding. The tests set a table up through Bank
 * and OpenNew or through MakeTable, change it, and compare what the bank reports with what
 * m_storageBank was told and with what lies on disk. Disk contents are judged by means outside the
 * bank where possible, such as find, Python and xmllint. Loops that create the table anew delete
 * its directory first, because OpenNew refuses one that exists.
 */
#include "Database/Banks/TableBank.h"
#include "Database/Banks/TableBankTestSupport.h"
#include "Database/BankDocuments/TableConfigFile.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmTableBankTest
{
namespace
{
// Goes through FromTicks; the test of the settings rewrites uses the time stamp constructor with
// milliseconds instead, so the two kinds of numbers must not be mixed.
NmTimeStamp::CmTimeSlice Ticks(uint64_t begin, uint64_t end)
{
    return NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                    NmTimeStamp::CmTimeStamp::FromTicks(end));
}

class TableBankTest : public ::testing::Test
{
protected:
    // Only names the directory. Whether it exists is up to the test, since a new table needs it
    // absent and an existing one needs it present.
    std::string TablePath() const { return m_bank / "table"; }
    // The parent may be null for tests that look only at the bank itself. Banks made here share
    // m_lock.
    std::unique_ptr<CmTableBank> Bank(ImStorageBank* parent)
    {
        return std::make_unique<CmTableBank>(NmFile::CmDirectory(TablePath()), m_lock, parent,
                                             std::make_shared<TableStorage>(false, true));
    }
    // A table directory whose config.xml lists `columns` and which holds `diskColumns`.
    void MakeTable(const std::vector<std::string>& columns, const std::vector<std::string>& diskColumns)
    {
        std::filesystem::create_directories(TablePath());
        SmTableBankCacheInformation table;
        table.m_info.m_description = "lobby";
        for (const std::string& name : columns)
        {
            SmColumnCacheInformation column;
            column.m_name = name;
            column.m_valid = true;
            // Deliberately unlike anything on disk: 999 must not show up in the table's byte
            // count, while 77 shows whether a column took over its cached values.
            column.m_size = 999;
            column.m_metaDataLastRecord = 77;
            table.m_columns.push_back(column);
        }
        ConfigurationSerializer::WriteTableConfigFileWithCache(
            CmTableBank::GetConfigurationFile(NmFile::CmDirectory(TablePath())), table);
        // Laid out independently of the configured list, so a test can make the two disagree.
        for (const std::string& name : diskColumns)
        {
            std::filesystem::create_directory(TablePath() + "/" + name);
            // The column names have 36 characters, so the block has 136 bytes and, with the 6
            // bytes of pindex.idx, a column has 142.
            WriteText(TablePath() + "/" + name + "/block0.blk", std::string(100 + name.size(), 'b'));
            WriteText(TablePath() + "/" + name + "/pindex.idx", "pindex");
        }
    }
    std::string Python(const std::string& script, const std::string& argument)
    {
        // Starts as a failure, so a status that was never filled in cannot pass for success.
        int status = -1;
        // Script and argument are quoted separately, so their line breaks, quotes and brackets get
        // through the shell unchanged. Error output is merged in, so that a Python traceback
        // appears in the failure message.
        const std::string output =
            NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(script) +
                                             " " + NmTestSupport::ShellQuoted(argument) + " 2>&1",
                                         &status);
        EXPECT_EQ(0, status) << output;
        return output;
    }

    NmTestSupport::CmTempDirectory m_bank;
    NmThread::CmCriticalSection m_lock{"RuvevOv::StorageBank"};
    SmRecordingStorageBank m_storageBank;
};

// The same file is read by Python's XML parser, by xmllint and by the program's own reader, so an
// error shared by its writer and reader would still be noticed. "Floor <0>" and "camera & co"
// contain characters that XML requires to be escaped.
TEST_F(TableBankTest, NewTableConfigurationReadByIndependentReaders)
{
    // Prints one line with the version, description, group, device type and number of columns. A
    // missing device_type entry prints as None, which is what the case with an empty type expects.
    const char* script = "import sys, xml.etree.ElementTree as E\n"
                         "r = E.parse(sys.argv[1]).getroot()\n"
                         "e = r.find('meta_data/entry[@key=\"device_type\"]')\n"
                         "print(r.get('version'), r.findtext('description'), r.findtext('group'),"
                         " None if e is None else e.text, len(r.findall('column')))\n";
    const struct
    {
        std::string deviceType;
        std::string python;
    } cases[] = {{"", "1.2 Lobby east Floor <0> None 0\n"},
                 {"camera & co", "1.2 Lobby east Floor <0> camera & co 0\n"}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.deviceType);
        std::filesystem::remove_all(TablePath());
        // Sets the byte sum back to 0; otherwise the second table's bytes would be added to the
        // first's and the comparison with GetSize would fail.
        m_storageBank = SmRecordingStorageBank();
        auto bank = Bank(&m_storageBank);
        bank->OpenNew(true, "Lobby east", "Floor <0>", test.deviceType);
        const std::string file = TablePath() + "/config.xml";
        EXPECT_EQ(test.python, Python(script, file));
        int status = -1;
        // Checks only that the file is well-formed; --noout keeps the document itself out of the
        // output.
        NmTestSupport::CommandOutput("xmllint --noout " + NmTestSupport::ShellQuoted(file) + " 2>&1", &status);
        EXPECT_EQ(0, status);

        const SmTableBankCacheInformation read =
            ConfigurationSerializer::ReadTableConfigFile(NmFile::CmFile(file), nullptr);
        EXPECT_EQ("Lobby east", read.m_info.m_description);
        EXPECT_EQ("Floor <0>", read.m_info.m_group);
        EXPECT_EQ(bank->GetMetaData(), read.m_info.m_metaData);
        // An empty device type leaves no entry at all, rather than an entry with an empty value.
        EXPECT_EQ(test.deviceType.empty() ? 0u : 1u, read.m_info.m_metaData.size());
        // The file's bytes are the table's, and the storage bank heard of them.
        EXPECT_EQ(std::filesystem::file_size(file), bank->GetSize());
        EXPECT_EQ(static_cast<int64_t>(bank->GetSize()), m_storageBank.bytes);
    }
}

// A refused open must change nothing, neither the bank nor the directory. One bank object is used
// throughout, so its later successful OpenNew also shows that the refusals left it usable.
TEST_F(TableBankTest, OpeningRefusals)
{
    std::filesystem::create_directories(TablePath());
    WriteText(TablePath() + "/keep.bin", "keep");
    auto bank = Bank(&m_storageBank);
    try
    {
        bank->OpenNew(true, "d", "", "");
        FAIL() << "opened over an existing directory";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("Table directory already exists", error.GetMessage());
    }
    EXPECT_FALSE(bank->IsOpen());
    EXPECT_EQ("keep", ReadText(TablePath() + "/keep.bin"));
    EXPECT_FALSE(std::filesystem::exists(TablePath() + "/config.xml"));

    // Now the opposite condition: opening an existing table needs the directory that OpenNew must
    // not find.
    std::filesystem::remove_all(TablePath());
    const SmRepairInfo repair;
    try
    {
        bank->OpenExistingInternal(true, SmTableBankCacheInformation(), repair, nullptr);
        FAIL() << "opened a missing directory";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("The folder " + TablePath() + " does not exist", error.GetMessage());
    }

    bank->OpenNew(true, "d", "", "");
    // The table's directory exists by now as well, so the message expected from OpenNew shows that
    // an open bank is refused before the directory is looked at.
    for (const auto& open :
         std::vector<std::function<void()>>{[&] { bank->OpenNew(true, "d", "", ""); },
                                            [&] { bank->OpenExisting(true, repair, nullptr, nullptr); },
                                            [&] { bank->OpenExistingWithPassword(true, "p", nullptr); }})
    {
        try
        {
            open();
            // Unlike FAIL, this does not leave the test, so the remaining ways of opening are
            // still tried.
            ADD_FAILURE() << "opened twice";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ("An already open bank cannot be opened!", error.GetMessage());
        }
    }
    bank->Close();
    // A second Close on a closed bank is allowed and changes nothing.
    bank->Close();
    EXPECT_FALSE(bank->IsOpen());
}

// Markers are recognised by name in any letter case, and other files merely count as bytes. The
// bytes of repair.txt stay out of the table's size, those of temporary.txt do not.
TEST_F(TableBankTest, OpenExistingFindsMarkersAndCountsTheDirectory)
{
    const struct
    {
        std::vector<std::string> files;
        bool temporary;
        bool repair;
    } cases[] = {
        {{}, false, false},
        {{"temporary.txt"}, true, false},
        {{"TEMPORARY.TXT"}, true, false},
        {{"repair.txt"}, false, true},
        {{"Repair.Txt", "temporary.txt"}, true, true},
        {{"display.ini", "repair.txt"}, false, true},
    };
    for (const auto& test : cases)
    {
        std::filesystem::remove_all(TablePath());
        MakeTable({ColumnP}, {ColumnP});
        std::string names;
        for (const std::string& name : test.files)
        {
            // Only the exact name "temporary.txt" is written empty. "TEMPORARY.TXT" gets 26 bytes
            // of text, so that case shows that the marker is found whatever it contains and that
            // its bytes count.
            WriteText(TablePath() + "/" + name, name == "temporary.txt" ? "" : "some text of " + name);
            names += name + " ";
        }
        SCOPED_TRACE(names);
        // The recorder is shared by all cases, so its sum has to start at 0 to equal this one
        // bank's size.
        m_storageBank.bytes = 0;
        auto bank = Bank(&m_storageBank);
        const SmRepairInfo repair;
        const SmTableBankOpenStatus status = bank->OpenExisting(true, repair, nullptr, &m_storageBank);
        EXPECT_EQ(1u, status.m_status);
        EXPECT_EQ(test.temporary, status.m_temporaryMarkerFound);
        EXPECT_EQ(test.repair, status.m_repairMarkerFound);
        EXPECT_FALSE(status.m_configurationUnreadable);
        EXPECT_TRUE(status.m_columnsMatched);
        const uint64_t columnBytes = FindBytes(TablePath() + "/" + ColumnP);
        // FindBytes leaves the name out in any case, so "Repair.Txt" is excluded here too, just as
        // the bank excludes it. It does not descend, which is why the column is added separately.
        const uint64_t tableBytes = FindBytes(TablePath(), "repair.txt") + columnBytes;
        EXPECT_EQ(tableBytes, bank->GetSize());
        EXPECT_EQ(static_cast<int64_t>(tableBytes), m_storageBank.bytes);
        // The cached size of the configuration does not count in the table's bytes; the column
        // takes over its cached values.
        ASSERT_EQ(1u, bank->GetColumnBanks().size());
        EXPECT_EQ(77u, bank->GetColumnBanks().front()->GetLastRecordMetaData());

        SmTableDirectoryScan scan;
        // The scan called on its own keeps the two parts apart that GetSize adds up: the table's
        // plain files, and the bytes of each column directory.
        CmTableBank::ScanTableDirectory(scan, repair, TablePath(), nullptr);
        EXPECT_EQ(FindBytes(TablePath(), "repair.txt"), scan.m_fileBytes);
        ASSERT_EQ(1u, scan.m_columns.size());
        EXPECT_EQ(columnBytes, scan.m_columns.front().second);
    }
}

// The configured list matches when it names the same columns as the directories, whatever their
// order and letter case. If it does not match, the columns come from the disk and the cached
// values are dropped. A configured name that is unknown is also logged.
TEST_F(TableBankTest, ColumnListsAgainstTheDisk)
{
    // Follows the column name directly, without a space between them.
    const std::string unknown = "Table CONFIG.XML loaded with unknown column name";
    std::string upperP = ColumnP;
    for (char& c : upperP)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct
    {
        std::vector<std::string> configured;
        std::vector<std::string> disk;
        bool matched;
        std::vector<std::string> warnings;
    } cases[] = {
        {{ColumnP}, {ColumnP}, true, {}},
        {{upperP}, {ColumnP}, true, {}},
        {{ColumnP, ColumnQ}, {ColumnQ, ColumnP}, true, {}},
        {{ColumnP, ColumnQ}, {ColumnP}, false, {}},
        {{ColumnR}, {ColumnP}, false, {ColumnR + unknown}},
        {{}, {ColumnP}, false, {}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.configured.size()) + " configured, " + std::to_string(test.disk.size()) +
                     " on disk" + (test.warnings.empty() ? "" : ", warned"));
        std::filesystem::remove_all(TablePath());
        MakeTable(test.configured, test.disk);
        SmWarningLogger logger;
        auto bank = Bank(&m_storageBank);
        const SmRepairInfo repair;
        EXPECT_EQ(test.matched, bank->OpenExisting(true, repair, &logger, nullptr).m_columnsMatched);
        EXPECT_EQ(test.warnings, logger.warnings);
        // One bank for each directory, not for each configured name: with ColumnP and ColumnQ
        // configured but only ColumnP on disk there is one.
        EXPECT_EQ(test.disk.size(), bank->GetColumnBanks().size());
        // 77 is the cached value from MakeTable; with lists that differ the column starts from 0.
        for (CmColumnBank* column : bank->GetColumnBanks())
            EXPECT_EQ(test.matched ? 77u : 0u, column->GetLastRecordMetaData());

        // The same cases through the path that fills a load record, which must reach the same
        // verdict and log the same warnings as opening the bank.
        SmTableLoadInfo load;
        SmWarningLogger loaderLogger;
        CmTableBank::ReadTableBankFromExistingDir(load, m_bank.Path().string(), "table", nullptr, repair,
                                                  &loaderLogger);
        EXPECT_EQ(test.matched, load.m_status.m_columnsMatched);
        EXPECT_EQ(test.warnings, loaderLogger.warnings);
        EXPECT_EQ("table", load.m_entry.m_name);
        // No repair.txt exists in these cases, so nothing has to be left out of the sum.
        uint64_t onDisk = FindBytes(TablePath());
        for (const std::string& column : test.disk)
            onDisk += FindBytes(TablePath() + "/" + column);
        EXPECT_EQ(onDisk, load.m_entry.m_size);
        ASSERT_EQ(test.matched ? test.configured.size() : test.disk.size(), load.m_entry.m_columns.size());
        if (!test.matched)
        {
            // A column entry made from the disk alone has no cached time range, and its begin time
            // is -1.
            EXPECT_EQ(-1, load.m_entry.m_columns.front().m_beginTime);
        }
    }
}

// Cancelling has to end the open with status 2 before anything is taken over: no columns, no
// bytes, no flags and no notice to the storage bank. The extra ColumnQ on disk gives the scan
// something it could have found.
TEST_F(TableBankTest, CancelledRepairLeavesTheTableClosed)
{
    MakeTable({ColumnP}, {ColumnP, ColumnQ});
    SmRepairInfo repair;
    repair.m_cancelled = true;
    auto bank = Bank(&m_storageBank);
    const SmTableBankOpenStatus status = bank->OpenExisting(true, repair, nullptr, nullptr);
    EXPECT_EQ(2u, status.m_status);
    EXPECT_FALSE(status.m_columnsMatched || status.m_temporaryMarkerFound || status.m_repairMarkerFound);
    EXPECT_FALSE(bank->IsOpen());
    EXPECT_TRUE(bank->GetColumnBanks().empty());
    EXPECT_EQ(0u, bank->GetSize());
    EXPECT_EQ(0, m_storageBank.bytes);

    SmTableLoadInfo load;
    CmTableBank::ReadTableBankFromExistingDir(load, m_bank.Path().string(), "table", nullptr, repair, nullptr);
    EXPECT_EQ(2u, load.m_status.m_status);
    // The record still names the table that was cancelled, while its entry keeps the defaults.
    EXPECT_EQ("table", load.m_name);
    EXPECT_TRUE(load.m_entry.m_name.empty() && load.m_entry.m_columns.empty() && load.m_entry.m_size == 0);
}

// The group follows the description in parentheses, and a set archive source adds " - Empty". An
// empty description gives an empty name, whatever the other two hold. No directory is needed, as
// only settings in memory are read.
TEST_F(TableBankTest, DisplayNames)
{
    const struct
    {
        std::string description;
        std::string group;
        std::string archiveSource;
        std::string expected;
    } cases[] = {
        {"Lobby", "", "", "Lobby"},
        {"Lobby", "East", "", "Lobby (East)"},
        {"Lobby", "East", "archive 1", "Lobby (East) - Empty"},
        {"Lobby", "", "archive 1", "Lobby - Empty"},
        {"", "East", "archive 1", ""},
    };
    for (const auto& test : cases)
    {
        auto bank = Bank(nullptr);
        bank->SetDescription(test.description);
        bank->SetGroup(test.group);
        bank->SetArchiveSource(test.archiveSource);
        EXPECT_EQ(test.expected, bank->GetDisplayName());
    }
}

TEST_F(TableBankTest, MetaDataRules)
{
    using map_t = std::map<std::string, std::string>;
    // The steps build on each other, so their order matters. An empty value removes its key, or
    // does nothing if the key is missing, and an empty key clears the whole map.
    const struct
    {
        std::string key;
        std::string value;
        map_t expected;
    } steps[] = {
        {"device_type", "camera", {{"device_type", "camera"}}},
        {"site", "north", {{"device_type", "camera"}, {"site", "north"}}},
        {"site", "south", {{"device_type", "camera"}, {"site", "south"}}},
        {"device_type", "", {{"site", "south"}}},
        {"missing", "", {{"site", "south"}}},
        {"", "anything", {}},
    };
    auto bank = Bank(nullptr);
    for (const auto& step : steps)
    {
        bank->SetMetaData(step.key, step.value);
        EXPECT_EQ(step.expected, bank->GetMetaData()) << step.key << "=" << step.value;
    }
    // The bank was never opened and has no directory; changing its meta data must not create one.
    EXPECT_FALSE(std::filesystem::exists(TablePath()));
}

TEST_F(TableBankTest, UpdateSettingsWritesOnlyChanges)
{
    auto bank = Bank(&m_storageBank);
    bank->OpenNew(true, "Lobby", "East", "");
    bank->SetPreBufferMode(1);
    bank->SetBufferedTimeToKeep(NmTimeStamp::CmTimeSpan::FromTicks(5000));
    const std::string file = TablePath() + "/config.xml";
    // With the file gone, its existence tells whether UpdateSettings wrote: it must stay away
    // after updates without a change and come back after a real one.
    std::filesystem::remove(file);

    SmTableSettingsUpdate same;
    same.m_description.set("Lobby");
    same.m_group.set("East");
    // The mode was set as the number 1 above, so this value has to equal 1 for the update to count
    // as unchanged.
    same.m_preBufferMode.set(NmInterface::pre_buffer_disk);
    same.m_bufferedTimeToKeep.set(NmTimeStamp::CmTimeSpan::FromTicks(5000));
    EXPECT_FALSE(bank->UpdateSettings(same));
    // An update in which all fields are absent changes nothing either.
    EXPECT_FALSE(bank->UpdateSettings(SmTableSettingsUpdate()));
    EXPECT_FALSE(std::filesystem::exists(file));

    SmTableSettingsUpdate group;
    group.m_group.set("West");
    EXPECT_TRUE(bank->UpdateSettings(group));
    EXPECT_EQ("West", ConfigurationSerializer::ReadTableConfigFile(NmFile::CmFile(file), nullptr).m_info.m_group);
    // The description was absent from the update and keeps its value, so only the part in
    // parentheses changes.
    EXPECT_EQ("Lobby (West)", bank->GetDisplayName());
}

TEST_F(TableBankTest, AccountingReachesTheStorageBank)
{
    using notices_t = std::vector<std::string>;
    // Zero bytes cause no notice. A quiet allocation counts in the bank but is not passed on.
    // Freeing 40 bytes from an empty bank leaves its size at 0 instead of wrapping around, while
    // the notice still carries the full 40.
    const struct
    {
        const char* name;
        std::function<void(CmTableBank&)> change;
        int64_t size;
        notices_t notices;
    } cases[] = {
        {"allocate 0", [](CmTableBank& b) { b.AllocateFileSpace(0, true); }, 0, {}},
        {"free 0", [](CmTableBank& b) { b.FreeFileSpace(0); }, 0, {}},
        {"allocate quietly", [](CmTableBank& b) { b.AllocateFileSpace(40, false); }, 40, {}},
        {"allocate", [](CmTableBank& b) { b.AllocateFileSpace(40, true); }, 40, {"allocated 40"}},
        {"free below 0", [](CmTableBank& b) { b.FreeFileSpace(40); }, 0, {"freed 40"}},
        {"extend", [](CmTableBank& b) { b.ExtendTimeRange(Ticks(10, 20)); }, 0, {"extended"}},
        {"remove", [](CmTableBank& b) { b.RemoveTimeSlice(Ticks(10, 20)); }, 0, {"recalculated"}},
    };
    // After detaching, the sizes must come out the same, but no notice may arrive and the bank is
    // no longer writable.
    for (const bool detached : {false, true})
        for (const auto& test : cases)
        {
            SCOPED_TRACE(std::string(test.name) + (detached ? " detached" : ""));
            // The recorder outlives the single cases, whereas the bank is new for each and starts
            // at size 0.
            m_storageBank.notices.clear();
            auto bank = Bank(&m_storageBank);
            if (detached)
                bank->DetachFromStorageBank();
            test.change(*bank);
            EXPECT_EQ(test.size, static_cast<int64_t>(bank->GetSize()));
            EXPECT_EQ(detached ? notices_t() : test.notices, m_storageBank.notices);
            EXPECT_EQ(!detached, bank->IsWritable());
        }
}

TEST_F(TableBankTest, ColumnBanksAndTheTimeRange)
{
    SmServerParameters settings;
    auto bank = Bank(&m_storageBank);
    bank->OpenNew(true, "Lobby", "", "");
    CmColumnBank& p = bank->CreateNewColumnBank(ColumnP, settings);
    CmColumnBank& q = bank->CreateNewColumnBank(ColumnQ, settings);
    p.AddTimeSlice(Ticks(100, 200));
    q.AddTimeSlice(Ticks(150, 300));
    // The table's range spans its columns: 100 to 200 together with 150 to 300 gives 100 to 300.
    EXPECT_EQ(Ticks(100, 300), bank->GetTimeSlice());
    // A slice strictly inside leaves the union of the columns' ranges.
    bank->RemoveTimeSlice(Ticks(160, 170));
    EXPECT_EQ(Ticks(100, 300), bank->GetTimeSlice());

    // Makes every second character upper case, which leaves digits and hyphens as they are, to
    // show that a column is found whatever its letter case.
    std::string mixedCase = ColumnQ;
    for (size_t i = 0; i < mixedCase.size(); i += 2)
        mixedCase[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixedCase[i])));
    const uint64_t before = bank->GetSize();
    // Read beforehand, because the removal below destroys the column and `q` must not be used
    // after it.
    const uint64_t qBytes = q.GetUsedBytes();
    m_storageBank.notices.clear();
    // With true the column's directory is deleted and nothing is returned. With false, as further
    // down, the caller receives the column bank.
    EXPECT_EQ(nullptr, bank->RemoveColumnBank(mixedCase, true));
    EXPECT_FALSE(std::filesystem::exists(TablePath() + "/" + ColumnQ));
    EXPECT_EQ(before - qBytes, bank->GetSize());
    // Only ColumnP's records are left, so the end moves back from 300 to 200.
    EXPECT_EQ(Ticks(100, 200), bank->GetTimeSlice());
    // The freed bytes are reported first and the new time range last; what comes between them is
    // not judged.
    EXPECT_EQ("freed " + std::to_string(qBytes), m_storageBank.notices.front());
    EXPECT_EQ("recalculated", m_storageBank.notices.back());

    try
    {
        bank->RemoveColumnBank(ColumnR, true);
        FAIL() << "removed a column the table does not have";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("Error removing sub bank!", error.GetMessage());
        // Stops the test on a null inner error, which the next line would dereference.
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ("No such bank!", error.GetInnerError()->GetMessage());
    }
    EXPECT_EQ(1u, bank->GetColumnBanks().size());

    // The last column with records goes: nothing is left of the range.
    const std::unique_ptr<CmColumnBank> kept = bank->RemoveColumnBank(ColumnP, false);
    ASSERT_NE(nullptr, kept);
    EXPECT_TRUE(bank->IsEmpty());
    EXPECT_EQ("recalculated", m_storageBank.notices.back());
    // FindBytes does not descend into directories, so the size must be down to the table's own
    // files, with no column bytes left in it.
    EXPECT_EQ(FindBytes(TablePath()), bank->GetSize());
}

// The file may list columns with their time ranges. Rewriting the settings must carry that list
// over, whether the bank is open or closed, and must not start one in a file that has none.
TEST_F(TableBankTest, SettingsRewritesKeepTheColumnsTheFileLists)
{
    constexpr int64_t Begin = 1'700'000'000'000;
    // 60,000 milliseconds make the range one minute long.
    constexpr int64_t End = Begin + 60'000;
    const auto Milliseconds = [](int64_t begin, int64_t end)
    { return NmTimeStamp::CmTimeSlice(NmTimeStamp::CmTimeStamp(begin), NmTimeStamp::CmTimeStamp(end)); };
    // Each rewrite of the settings, on an open table and on a closed one.
    const struct
    {
        std::string name;
        bool closeFirst;
        std::function<void(CmTableBank&)> rewrite;
    } rewrites[] = {
        {"archive source", false,
         [](CmTableBank& bank)
         {
             bank.SetArchiveSource("camera 7");
             bank.WriteConfiguration();
         }},
        {"archive source, closed", true,
         [](CmTableBank& bank)
         {
             bank.SetArchiveSource("camera 7");
             bank.WriteConfiguration();
         }},
        {"description", false,
         [](CmTableBank& bank)
         {
             SmTableSettingsUpdate update;
             update.m_description.set("hall");
             bank.UpdateSettings(update);
         }},
        {"meta data, closed", true, [](CmTableBank& bank) { bank.SetMetaData("site", "north"); }},
    };
    for (const auto& test : rewrites)
    {
        std::filesystem::remove_all(TablePath());
        SmServerParameters settings;
        auto bank = Bank(&m_storageBank);
        bank->OpenNew(true, "Lobby", "", "");
        bank->CreateNewColumnBank(ColumnP, settings).AddTimeSlice(Milliseconds(Begin, End));
        // Puts the column list into the file. Without this step the rewrites would have nothing to
        // keep, as the last part of the test shows.
        bank->WriteConfigurationWithColumns();
        if (test.closeFirst)
            bank->Close();
        test.rewrite(*bank);

        // Read through the serializer and not from the bank, so the result is what the file holds
        // and not what the bank remembers.
        const SmTableBankCacheInformation read = ConfigurationSerializer::ReadTableConfigFile(
            CmTableBank::GetConfigurationFile(NmFile::CmDirectory(TablePath())), nullptr);
        ASSERT_EQ(1u, read.m_columns.size()) << test.name;
        EXPECT_EQ(ColumnP, read.m_columns.front().m_name) << test.name;
        EXPECT_EQ(Begin, read.m_columns.front().m_beginTime) << test.name;
        EXPECT_EQ(End, read.m_columns.front().m_endTime) << test.name;

        // Reopened from the file alone, the table has its time range.
        SmTableLoadInfo load;
        CmTableBank::ReadTableBankFromExistingDir(load, m_bank.Path().string(), "table", nullptr, SmRepairInfo(),
                                                  nullptr);
        ASSERT_EQ(1u, load.m_entry.m_columns.size()) << test.name;
        EXPECT_EQ(End, load.m_entry.m_columns.front().m_endTime) << test.name;
    }

    // A file without columns (a live table's) stays without them.
    std::filesystem::remove_all(TablePath());
    SmServerParameters settings;
    auto live = Bank(&m_storageBank);
    live->OpenNew(true, "Lobby", "", "");
    // The column and its range exist in memory, yet WriteConfiguration must not add them to a file
    // that lists no columns.
    live->CreateNewColumnBank(ColumnP, settings).AddTimeSlice(Ticks(100, 200));
    live->SetArchiveSource("camera 7");
    live->WriteConfiguration();
    EXPECT_TRUE(ConfigurationSerializer::ReadTableConfigFile(
                    CmTableBank::GetConfigurationFile(NmFile::CmDirectory(TablePath())), nullptr)
                    .m_columns.empty());
}

TEST_F(TableBankTest, EncryptionAndRepairMarkerText)
{
    auto bank = Bank(nullptr);
    SmTableEncryption encryption;
    // These two values belong to the caller. While the bank's algorithm is 0, GetEncryption sets
    // only the algorithm and leaves them alone, even though the bank has a password of its own.
    encryption.m_sizeToEncrypt = 9;
    encryption.m_password = "caller's";
    bank->SetPassword("secret");
    bank->GetEncryption(encryption);
    EXPECT_EQ(0u, encryption.m_encryptionAlgorithm);
    EXPECT_EQ(9u, encryption.m_sizeToEncrypt);
    EXPECT_EQ("caller's", encryption.m_password);
    // With algorithm 2 all three values are replaced, and the password handed out is "secret", not
    // the encrypted "stored".
    bank->SetEncryption(1, "stored", "secret", 2, 64);
    bank->GetEncryption(encryption);
    EXPECT_EQ(2u, encryption.m_encryptionAlgorithm);
    EXPECT_EQ(64u, encryption.m_sizeToEncrypt);
    EXPECT_EQ("secret", encryption.m_password);

    std::filesystem::create_directories(TablePath());
    // The marker's text is the directory name as long as there is no archive source, and the
    // archive source once there is one. The second call replaces the text of the first.
    bank->WriteRepairMarker();
    EXPECT_EQ("table", ReadText(TablePath() + "/repair.txt"));
    bank->SetArchiveSource("camera 7");
    bank->WriteRepairMarker();
    EXPECT_EQ("camera 7", CmDatabaseStorage::ReadRepairFile(NmFile::CmDirectory(TablePath())));
    bank->TakeRepairMarker();
    EXPECT_FALSE(CmDatabaseStorage::HasRepairFile(NmFile::CmDirectory(TablePath())));
    // The first call removed the marker, so there is none left to take, which is an error and not
    // silently ignored.
    EXPECT_THROW(bank->TakeRepairMarker(), NmError::CmError);
    // Neither writing nor taking the repair marker counted in the table's size.
    EXPECT_EQ(0u, bank->GetSize());
}

TEST_F(TableBankTest, RecreateStructureLeavesEmptyColumns)
{
    SmServerParameters settings;
    auto bank = Bank(&m_storageBank);
    bank->OpenNew(true, "Lobby", "", "");
    bank->CreateNewColumnBank(ColumnP, settings).AddTimeSlice(Ticks(100, 200));
    bank->CreateNewColumnBank(ColumnQ, settings);
    // Preparing a rewrite closes the bank and leaves the temporary marker in the directory.
    bank->PrepareForRewrite();
    EXPECT_FALSE(bank->IsOpen());
    EXPECT_TRUE(bank->HasTemporaryMarker());
    EXPECT_EQ(std::vector<std::string>{"temporary.txt"},
              std::vector<std::string>{std::filesystem::directory_iterator(TablePath())->path().filename()});

    std::filesystem::remove_all(TablePath());
    auto fresh = Bank(&m_storageBank);
    fresh->OpenNew(true, "Lobby", "", "");
    fresh->CreateNewColumnBank(ColumnP, settings).AddTimeSlice(Ticks(100, 200));
    fresh->CreateNewColumnBank(ColumnQ, settings);
    // Deleted while the bank is open, so RecreateStructure has to work from the settings and
    // columns the bank still holds.
    std::filesystem::remove_all(TablePath());
    fresh->RecreateStructure(settings);
    // The columns come back without their records: the range 100 to 200 added above is gone.
    EXPECT_TRUE(fresh->IsEmpty());
    uint64_t onDisk = FindBytes(TablePath());
    for (const std::string& column : {ColumnP, ColumnQ})
    {
        EXPECT_TRUE(std::filesystem::exists(TablePath() + "/" + column + "/pindex.idx")) << column;
        onDisk += FindBytes(TablePath() + "/" + column);
    }
    EXPECT_EQ(onDisk, fresh->GetSize());
    fresh->Close();
    const SmRepairInfo repair;
    EXPECT_EQ(1u, fresh->OpenExisting(true, repair, nullptr, nullptr).m_status);
    // The size kept in memory through the rebuild and the one counted afresh on reopening must
    // agree with the disk.
    EXPECT_EQ(onDisk, fresh->GetSize());
}
} // namespace
} // namespace NmDatabase::NmTableBankTest
