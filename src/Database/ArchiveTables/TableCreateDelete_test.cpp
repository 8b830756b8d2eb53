#include "Database/ArchiveTables/TableCreateDelete.h"

#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/Core/HardStop.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmTableCreationTest;
using table_t = ITableCreateDelete::table_t;

std::string ColumnsOf(NmInterface::ImTable& table)
{
    std::list<std::string> names = table.GetColumnNames();
    names.sort();
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name.substr(0, 8);
    return text;
}

class TableCreateDeleteTest : public ::testing::Test
{
protected:
    table_t Create(const std::string& name, uint32_t mask = 0x3)
    {
        table_t table;
        m_world.creator->CreateTableInBank(table, name, name, m_world.BankDirectory(), "lobby", "", mask, "");
        return table;
    }
    std::string Rows() const { return NmTableCreationTest::Rows(m_world.DatabaseFile()); }
    bool Folder(const std::string& name) const { return std::filesystem::is_directory(m_world.bankPath + "/" + name); }

    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
    SmCreationWorld m_world{m_root.Path().string(), true};
};
} // namespace

TEST_F(TableCreateDeleteTest, CreatesRowBeforeFolderAndTheColumnsOfTheMask)
{
    table_t table;
    m_world.creator->CreateTableInBankNoRegister(table, "Cam 1", m_world.BankDirectory(), "lobby", "east", 0x3,
                                                 "camera");
    ASSERT_TRUE(table);
    // Neither registered nor opened, and its row waits for the caller to record it.
    EXPECT_FALSE(m_world.manager->IsTableRegistered("Cam 1"));
    EXPECT_FALSE(table->IsOpen());
    EXPECT_EQ("Cam 1 1\n", Rows());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_world.bankPath + "/Cam 1/config.xml"));
    EXPECT_EQ("7ea9b53b 8b742df9", ColumnsOf(*m_world.Reopen("Cam 1")));

    const struct
    {
        const char* name;
        uint32_t mask;
        const char* columns;
    } masks[] = {{"none", 0x0, ""}, {"above", 0xffffffc0, ""}, {"third", 0x44, "908d3e34"}};
    for (const auto& m : masks)
    {
        table_t made = Create(m.name, m.mask);
        EXPECT_EQ(made, m_world.manager->FindTable(m.name));
        EXPECT_EQ(m.columns, ColumnsOf(*m_world.Reopen(m.name))) << m.name;
    }
    EXPECT_EQ("above 1\nCam 1 1\nnone 1\nthird 1\n", Rows());
}

TEST_F(TableCreateDeleteTest, RefusesNamesThatLeaveTheBankBeforeAnyRow)
{
    std::filesystem::create_directories(m_root / "probe");
    std::ofstream(m_root / "probe/keep.txt") << "keep";
    const auto before = [&]
    {
        std::string listing;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.Path()))
            if (entry.path().string().find("/tables/") == std::string::npos)
                listing += entry.path().string() + "\n";
        return listing;
    };
    const std::string listing = before();
    const struct
    {
        std::string name;
        const char* message;
    } refused[] = {
        {"", "Cannot create table with empty name"},
        {".", "Cannot create table with invalid name"},
        {"..", "Cannot create table with invalid name"},
        {"../probe", "Cannot create table with invalid name"},
        {"../x", "Cannot create table with invalid name"},
        {"a/b", "Cannot create table with invalid name"},
        {"a\\b", "Cannot create table with invalid name"},
        {std::string("pro\0be", 6), "Cannot create table with invalid name"},
        {std::string(225, 'n'), "Cannot create table with invalid name"},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.name);
        table_t table;
        try
        {
            m_world.creator->CreateTableInBankNoRegister(table, r.name, m_world.BankDirectory(), "", "", 0x3, "");
            ADD_FAILURE() << "created";
        }
        catch (const CmTableError& error)
        {
            EXPECT_EQ(6u, error.GetErrorCode());
            EXPECT_EQ(r.message, error.GetMessage());
            EXPECT_NE(std::string::npos,
                      error.GetLocation().find("NmDatabase::TableCreateDelete::CreateTableInBankNoRegister"));
        }
        EXPECT_FALSE(table);
    }
    EXPECT_EQ("", Rows());
    EXPECT_EQ(listing, before());
    EXPECT_EQ("keep", std::string(std::istreambuf_iterator<char>(std::ifstream(m_root / "probe/keep.txt").rdbuf()),
                                  std::istreambuf_iterator<char>()));

    table_t table;
    EXPECT_EQ("table 0", ChainOf(
                             [&] {
                                 m_world.creator->CreateTableInBankNoRegister(table, "Cam 1", NmFile::CmDirectory(), "",
                                                                              "", 0, "");
                             }));
    EXPECT_EQ("plain", ChainOf(
                           [&]
                           {
                               m_world.creator->CreateTableInBankNoRegister(
                                   table, "Cam 1", NmFile::CmDirectory(m_root / "other"), "", "", 0, "");
                           }));
    EXPECT_EQ("", Rows());

    for (const std::string& name :
         std::vector<std::string>{"Cam 1", "a.b", "..a", "Kamera \xc3\xa4", std::string(224, 'n')})
    {
        m_world.creator->CreateTableInBankNoRegister(table, name, m_world.BankDirectory(), "", "", 0x1, "");
        EXPECT_TRUE(Folder(name)) << name;
    }
    const std::string rows = Rows();
    EXPECT_EQ(5, std::count(rows.begin(), rows.end(), '\n')) << rows;
}

TEST_F(TableCreateDeleteTest, EnsureColumnsWritesOnlyWhenAColumnIsMissing)
{
    table_t table = Create("Cam 1", 0x1);
    m_world.creator->EnsureColumns(*table, 0x1);
    EXPECT_EQ("Cam 1 1\n", Rows()); // nothing written
    m_world.creator->EnsureColumns(*table, 0x3);
    EXPECT_EQ("Cam 1 0\n", Rows());
    EXPECT_EQ("7ea9b53b 8b742df9", ColumnsOf(*m_world.Reopen("Cam 1")));

    // A failure part way leaves the row at 2 for a reopen with repair.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::CreateDirectory,
                                     m_world.bankPath + "/Cam 1/908d3e34-3510-4372-9e3f-20c53b92490a",
                                     NmPlatform::ErrorSharingViolation, 100);
    EXPECT_NE("none", ChainOf([&] { m_world.creator->EnsureColumns(*table, 0x7); }));
    EXPECT_EQ("Cam 1 2\n", Rows());
}

TEST_F(TableCreateDeleteTest, LocalAndUniqueArchivesAreRecordedWithTheirState)
{
    Create("Cam 1");
    TableReservationsScope scope(*m_world.reservations);
    scope.AddTable("Cam 1");
    table_t local = m_world.manager->FindTable("Cam 1");
    EXPECT_EQ("table 3", ChainOf(
                             [&]
                             {
                                 m_world.creator->CreateLocalArchiveTable(local, scope, "Live", "Cam 1",
                                                                          m_world.BankDirectory(), "", "", 0, 0x3, "");
                             }));
    EXPECT_FALSE(local);
    scope.AddTable("Cam 1_LOCAL");
    m_world.creator->CreateLocalArchiveTable(local, scope, "Live", "Cam 1_LOCAL", m_world.BankDirectory(), "", "", 2,
                                             0x3, "");
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->IsOpen());
    EXPECT_EQ(local, m_world.manager->FindTable("Cam 1_LOCAL"));

    // The base name is taken: the next free one, reserved in the caller's scope.
    table_t archive;
    m_world.creator->CreateArchiveTable(archive, scope, "Live", "Cam 1", m_world.BankDirectory(), "", "", 0);
    ASSERT_TRUE(archive);
    EXPECT_EQ("Cam 1_1", archive->GetName());
    EXPECT_TRUE(archive->IsOpen());
    EXPECT_TRUE(m_world.reservations->IsReserved("Cam 1_1"));
    EXPECT_EQ("Cam 1 1\nCam 1_1 0\nCam 1_LOCAL 2\n", Rows());

    // Any failure is code 6 around the failing step, and the caller's table stays empty.
    try
    {
        m_world.creator->CreateArchiveTable(archive, scope, "Live", "Cam 2", NmFile::CmDirectory(m_root / "nowhere"),
                                            "", "", 0);
        ADD_FAILURE() << "created";
    }
    catch (const CmTableError& error)
    {
        EXPECT_EQ(6u, error.GetErrorCode());
        EXPECT_EQ("Error creating table 'Cam 2' uniquely!", error.GetMessage());
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_NE(std::string::npos, error.GetInnerError()->GetMessage().find("Could not find bank '"));
    }
    EXPECT_FALSE(archive);
}

TEST_F(TableCreateDeleteTest, DeletesFolderBeforeRow)
{
    Create("Cam 1");
    Create("Cam 2");
    m_world.reservations->Reserve("Cam 1");
    m_world.creator->DeleteReservedTable("cam 1");
    EXPECT_FALSE(Folder("Cam 1"));
    EXPECT_FALSE(m_world.manager->IsTableRegistered("Cam 1"));
    EXPECT_EQ("Cam 2 1\n", Rows());

    // The folder that cannot go stays for a later cleanup, and so does its row at discard: the
    // next load finds both. The manager knows the table no more.
    m_world.reservations->Reserve("Cam 2");
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::RemoveDirectory, m_world.bankPath + "/Cam 2",
                                     NmPlatform::ErrorSharingViolation, 100);
    EXPECT_FALSE(m_world.creator->DeleteReservedTableWithLaterCleanup("Cam 2"));
    EXPECT_TRUE(Folder("Cam 2"));
    EXPECT_FALSE(m_world.manager->IsTableRegistered("Cam 2"));
    EXPECT_EQ("Cam 2 1\n", Rows());

    NmPlatform::CmFileFaults::Clear();
    Create("Cam 3");
    m_world.reservations->Reserve("Cam 3");
    EXPECT_TRUE(m_world.creator->DeleteReservedTableWithLaterCleanup("CAM 3"));
    EXPECT_FALSE(Folder("Cam 3"));
    EXPECT_EQ("Cam 2 1\n", Rows());
}

TEST_F(TableCreateDeleteTest, EdgeCases)
{
    Create("Cam 1");
    m_world.reservations->Reserve("Ghost");
    m_world.reservations->Reserve("Cam 1");
    table_t open;
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* chain;
    } cases[] = {
        {"delete of a name not open", [&] { m_world.creator->DeleteTable("Ghost"); }, "table 7 > table 4"},
        {"reserved delete of a name not open", [&] { m_world.creator->DeleteReservedTable("Ghost"); },
         "table 7 > table 7 > table 4"},
        {"later cleanup of a name not open", [&] { m_world.creator->DeleteReservedTableWithLaterCleanup("Ghost"); },
         "table 7 > table 7 > table 4"},
        {"reserved delete of a name not reserved", [&] { m_world.creator->DeleteReservedTable("Cam 9"); },
         "table 7 > db"},
        {"storage id of a table without bank",
         [&]
         {
             table_t table;
             m_world.creator->CreateTableInBankNoRegister(table, "Loose", m_world.BankDirectory(), "", "", 0, "");
             TableCreateDelete::DetachTableFromStorage(*table);
             TableCreateDelete::GetStorageId(*table);
         },
         "db"},
        {"open and reserve of a name not open", [&] { m_world.helper.OpenAndReserveTable(open, "Cam 2"); }, "table 4"},
        {"open and reserve of a name reserved elsewhere", [&] { m_world.helper.OpenAndReserveTable(open, "Cam 1"); },
         "db"},
        {"close and release without a reservation",
         [&]
         {
             m_world.helper.OpenTable(open, "Cam 1");
             m_world.reservations->Release("Cam 1");
             m_world.helper.CloseAndReleaseTable(open);
         },
         "logic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.chain, ChainOf(c.call)) << c.what;
    EXPECT_FALSE(m_world.reservations->IsReserved("Cam 2"));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->IsOpen()); // the refused close left it open
    m_world.helper.CloseTable(open);
    EXPECT_FALSE(open->IsOpen());

    // A name held after OpenAndReserveTable until CloseAndReleaseTable.
    m_world.helper.OpenAndReserveTable(open, "Cam 1");
    EXPECT_TRUE(m_world.reservations->IsReserved("Cam 1"));
    m_world.helper.ReopenTable(open);
    EXPECT_TRUE(open->IsOpen());
    m_world.helper.CloseAndReleaseTable(open);
    EXPECT_FALSE(m_world.reservations->IsReserved("Cam 1"));
    EXPECT_FALSE(open->IsOpen());

    table_t local;
    TableReservationsScope scope(*m_world.reservations, "Cam 1_LOCAL");
    m_world.creator->CreateLocalArchiveTable(local, scope, "Cam 1", "Cam 1_LOCAL", m_world.BankDirectory(), "", "", 0,
                                             0, "");
    local->SetArchiveSource("Cam 1");
    EXPECT_FALSE(m_world.helper.TableExists("Cam 1_LOCAL", false));
    EXPECT_TRUE(m_world.helper.TableExists("Cam 1_LOCAL", true));
    EXPECT_TRUE(m_world.helper.TableExists("cam 1", false));
}
} // namespace NmDatabase
