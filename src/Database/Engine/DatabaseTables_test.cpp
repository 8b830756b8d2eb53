#include "Database/MasterTables/MasterTable.h"
#include "Database/BankLoader/BankLoaderTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Engine/DatabaseTestSupport.h"
#include "Database/Records/ConfigurationInput.h"
#include "Database/Security/ECDSACertificate.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmEngineTest::SmDatabaseWorld;
using NmEngineTest::table_ptr_t;

std::string ErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        return error.GetMessage();
    }
    return "no error";
}

// A table of the media column in the first bank, whose column the bank finds broken, and
// cannot repair, when it is added again: its repair stays queued, as nothing runs the repairs
// here. Needs a fault scope.
void QueueRepairOfTable(SmDatabaseWorld& world, const std::string& name)
{
    const table_ptr_t table = world.facade->CreateTable(name, NmFile::CmDirectory(world.first), "", "", 0x1, "");
    world.facade->CloseTable(table);
    world.facade->RemoveBank("BankA", false);
    NmBankLoaderTest::LeaveColumnOpenUnrepairable(world.first, name);
    // Without its cache file the bank's folders are read again, and the open column is found.
    std::filesystem::remove(world.first + "/cache.xml");
    world.facade->AddBank(SmDatabaseWorld::Bank(world.first, "BankA"));
}

// A bank whose folder went away is taken out of service at the next bank check.
void LoseSecondBank(SmDatabaseWorld& world)
{
    std::filesystem::rename(world.second, world.second + ".gone");
    world.facade->CheckBanks();
}

// The earliest media time is read only when nothing can hide records: the table must exist, no
// table may wait for repair and no bank may be missing, checked in that order.
TEST(DatabaseTables, EarliestMediaTimeChecksInOrder)
{
    struct SmCase
    {
        const char* name;
        bool repair;
        bool bankLost;
        const char* message;
    };
    const SmCase cases[] = {
        {"nowhere", true, true, "Table 'nowhere' doesn't exist"},
        {"cam", true, true, "Some table is currently being repaired."},
        {"cam", false, true, "Error getting info of table, because a bank is unavailable!"},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        const NmPlatform::CmFileFaultScope faults;
        SmDatabaseWorld world;
        const table_ptr_t cam = world.Create("cam", world.first);
        world.Write(*cam, {0});
        world.facade->CloseTable(cam);
        if (c.repair)
            QueueRepairOfTable(world, "broken");
        if (c.bankLost)
            LoseSecondBank(world);
        EXPECT_EQ(c.message, ErrorOf([&] { world.facade->GetEarliestMediaTime(c.name); }));
    }

    SmDatabaseWorld world;
    const table_ptr_t cam = world.Create("cam", world.first);
    world.Write(*cam, {500, 900});
    EXPECT_EQ(NmEngineTest::At(500), world.facade->GetEarliestMediaTime("cam"));
}

// Records are read only while no repair is queued, which may bring some back: a read cursor, of
// a table or across its archives, is refused with the repair's text until the repair thread has
// run, and then reads the table.
TEST(DatabaseTables, ReadCursorsWaitForTheQueuedRepairs)
{
    const NmPlatform::CmFileFaultScope faults;
    SmDatabaseWorld world;
    const table_ptr_t cam = world.Create("cam", world.second);
    world.Write(*cam, {100, 200});
    QueueRepairOfTable(world, "broken");
    for (const bool archives : {false, true})
    {
        SCOPED_TRACE(archives ? "archives" : "table");
        EXPECT_EQ("Some table is currently being repaired.", ErrorOf(
                                                                 [&]
                                                                 {
                                                                     if (archives)
                                                                         world.facade->OpenArchiveReadCursor(*cam);
                                                                     else
                                                                         world.facade->OpenTableReadCursor(*cam);
                                                                 }));
    }

    std::thread repairs([&] { world.facade->RepairBlocking(); });
    EXPECT_TRUE(world.WaitForEvent(2023)) << "the repair batch ended";
    world.facade->CancelRepair();
    repairs.join();
    for (const bool archives : {false, true})
    {
        SCOPED_TRACE(archives ? "archives" : "table");
        DatabaseFacade::read_cursor_ptr_t cursor;
        EXPECT_EQ("no error", ErrorOf(
                                  [&] {
                                      cursor = archives ? world.facade->OpenArchiveReadCursor(*cam)
                                                        : world.facade->OpenTableReadCursor(*cam);
                                  }));
        ASSERT_NE(nullptr, cursor);
        world.facade->CloseTableReadCursor(*cam, cursor);
    }
}

// A refused deletion is posted, with the cause, before the caller hears of it.
TEST(DatabaseTables, FailedDeletionPostsItsEventFirst)
{
    SmDatabaseWorld world;
    world.Create("cam", world.first);
    std::vector<std::string> seenAtThrow;
    try
    {
        world.facade->DeleteTable("cam", 0);
        ADD_FAILURE() << "deleted before the stickers were set";
    }
    catch (const CmDatabaseError& error)
    {
        seenAtThrow = world.listener.Texts(5011);
        EXPECT_EQ("Error deleting table 'cam'!", error.GetMessage());
        EXPECT_EQ(0u, error.GetErrorType());
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ("Stickers has not been initialized", error.GetInnerError()->GetMessage());
        ASSERT_EQ(1u, seenAtThrow.size());
        EXPECT_EQ("Deleting table 'cam' failed!\n\n" + error.GetInnerError()->GetDescription(), seenAtThrow[0]);
    }
    EXPECT_EQ(EventSeverityError, world.listener.Events().back().m_severity);
    EXPECT_TRUE(world.facade->TableExists("cam", true));

    world.facade->SetStickers({});
    EXPECT_TRUE(world.facade->DeleteTable("cam", MasterTable::DeleteTableItself));
    EXPECT_FALSE(world.facade->TableExists("cam", true));
}

// One entry per bank holding the table's data: its bytes there, the bank's free space and path.
TEST(DatabaseTables, DiskUsageOfATableNamesItsBank)
{
    SmDatabaseWorld world;
    const table_ptr_t cam = world.Create("cam", world.second);
    world.Write(*cam, {0, 100, 200});
    world.facade->CloseTable(cam);

    // A set figure: the volume's own free space moves while other work writes.
    const NmPlatform::CmFileFaultScope faults;
    constexpr uint64_t Free = 5 * 1'048'576;
    NmPlatform::CmFileFaults::SetFreeSpace(world.second, Free);
    const std::vector<SmTableDiskUsage> usage = world.facade->GetDiskUsageOfTable("cam");
    ASSERT_EQ(1u, usage.size());
    EXPECT_EQ(NmFile::CmDirectory(world.second), NmFile::CmDirectory(usage[0].m_bankPath));
    EXPECT_GT(usage[0].m_tableBytes, 0u);
    EXPECT_EQ(Free, usage[0].m_freeBytes);
}

// A table without data cannot be told from one whose data lies on a lost bank.
TEST(DatabaseTables, TableHasDataAsksAboutLostBanks)
{
    SmDatabaseWorld world;
    const table_ptr_t full = world.Create("full", world.first);
    world.Write(*full, {0});
    world.Create("empty", world.first);
    EXPECT_TRUE(world.facade->TableHasData("full"));
    EXPECT_FALSE(world.facade->TableHasData("empty"));

    LoseSecondBank(world);
    EXPECT_TRUE(world.facade->TableHasData("full"));
    EXPECT_EQ("Error determining whether table 'empty' has any data!",
              ErrorOf([&] { world.facade->TableHasData("empty"); }));
}

// An event raised for a table is the table's own: it names the table and its bank.
TEST(DatabaseTables, RaisedEventsAreTheTables)
{
    SmDatabaseWorld world;
    const table_ptr_t cam = world.Create("cam", world.second);
    world.listener.Clear();
    world.facade->RaiseEvent(*cam, 7001, EventSeverityWarning, "Camera moved");
    const std::vector<SmEvent> events = world.listener.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(7001u, events[0].m_eventId);
    EXPECT_EQ(EventSeverityWarning, events[0].m_severity);
    EXPECT_EQ("Camera moved", events[0].m_text);
    EXPECT_EQ(NmFile::CmDirectory(world.second), NmFile::CmDirectory(events[0].m_path));
    EXPECT_EQ("BankB", events[0].m_names[0]);
    EXPECT_EQ("cam", events[0].m_names[1]);
}

// A table configuration reaches the table with what the offline helper kept for it.
TEST(DatabaseTables, TableConfigurationChangesTheTable)
{
    SmDatabaseWorld world;
    const table_ptr_t cam = world.Create("cam", world.first, "Entrance");
    SmTableConfiguration configuration;
    configuration.m_tableName = "cam";
    configuration.m_description = "Back door";
    world.facade->ApplyTableConfiguration(configuration);
    EXPECT_EQ("Back door", world.facade->GetDescriptionOfTable(*cam));
}

// The certificate is read from its XML form, as a client hands it over.
TEST(DatabaseTables, ApplyCertificateTakesOnlyACertificate)
{
    SmDatabaseWorld world;
    Signatures::ECDSACertificate certificate;
    certificate.Generate("Recorder 2");
    std::string xml;
    certificate.GetPrivateKeyXML(xml, true);
    world.facade->ApplyCertificate(xml);
    try
    {
        world.facade->ApplyCertificate("<certificate/>");
        ADD_FAILURE() << "accepted";
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_EQ("Error applying certificate to database!", error.GetMessage());
        EXPECT_EQ(13u, error.GetErrorType());
    }
}
} // namespace
} // namespace NmDatabase
