/*
 * Exercises TableArchives and its SmArchiveTable entries with scripted tables whose columns, bank,
 * size and slice the tests choose. A test adds tables, changes stickers or removes archives, and
 * then compares the answers with the lock flags left on the tables and the events and error lines
 * kept by the sink. The tables are shared with the register, so a flag it sets can be read
 * straight from the test's own pointer. Many cases use sizes or times picked so that a wrong
 * choice of archive shows up in the result.
 */
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableArchivesTestSupport.h"

#include "Database/Core/DatabaseError.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>

namespace NmDatabase::NmTableArchivesTest
{
namespace
{
using names_t = TableArchives::names_t;

// Returns the names in the order the register lists them, so comparing with a names_t also checks
// that order.
names_t Names(TableArchives& archives)
{
    names_t names;
    archives.GetArchiveNames(names);
    return names;
}

// Gives each test its own empty register and sink, so counts of announcements and errors start at
// zero.
class TableArchivesTest : public ::testing::Test
{
protected:
    // Must stay declared before m_archives, which takes it when constructed; members are destroyed
    // in reverse order, so the sink also outlives the register.
    CmArchivesSink m_sink;
    TableArchives m_archives{m_sink};
};

TEST_F(TableArchivesTest, EntriesKeepOnlyColumnsWithValidFirstAndLastRecords)
{
    auto table = std::make_shared<CmScriptedTable>();
    // Only "video" and "motion" survive: "audio" has no records, the last slice of "meta" ends
    // before it begins (5 to 4), and so does the first slice of "events" (21 to 20). The entry's
    // slice is then the earliest first begin and the latest last end, 90 and 210, both from
    // "motion". Counting a dropped column would widen it, for example to 50 and 260 with "audio".
    table->columns = {{"video", Slice(100, 110), 7, Slice(190, 200), 8},
                      {"audio", Slice(50, 60), 1, Slice(250, 260), 1, false},
                      {"meta", Slice(10, 20), 1, Slice(5, 4), 1},
                      {"events", Slice(21, 20), 1, Slice(300, 310), 1},
                      {"motion", Slice(90, 95), 2, Slice(205, 210), 3}};
    table->keptOpen = true;
    const SmArchiveTable entry(table);
    EXPECT_EQ(entry.m_name, "archive");
    EXPECT_TRUE(entry.m_readError.empty());
    EXPECT_TRUE(entry.m_pending);
    EXPECT_EQ(entry.m_slice, Slice(90, 210));
    ASSERT_EQ(entry.m_columns.size(), 2u);
    // Columns are found without regard to case.
    const SmArchiveColumnInfo* video = entry.FindColumn("VIDEO");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->m_firstRecord, Slice(100, 110));
    EXPECT_EQ(video->m_firstMetaData, 7u);
    EXPECT_EQ(video->m_lastRecord, Slice(190, 200));
    EXPECT_EQ(video->m_lastMetaData, 8u);
    EXPECT_EQ(entry.FindColumn("audio"), nullptr);

    // Banks being loaded give their stored information, and nothing of it is pending.
    table->storedColumns = {{"audio", Slice(1, 2), 1, Slice(3, 4), 1}};
    // The table is still marked as kept open, yet the entry is not pending: that mark counts only
    // when the columns are computed.
    const SmArchiveTable stored = SmArchiveTable::FromStoredInformation(table);
    EXPECT_FALSE(stored.m_pending);
    EXPECT_EQ(stored.m_slice, Slice(1, 4));
    EXPECT_NE(stored.FindColumn("audio"), nullptr);
    table->columnsFail = true;
    // Stored information that can't be read is passed on as an exception, and no entry is made
    // that carries a read error.
    EXPECT_THROW(SmArchiveTable::FromStoredInformation(table), NmError::CmError);
}

TEST_F(TableArchivesTest, AnEntryWithoutValidSliceIsNotIndexedButStaysPendingAndAnnounced)
{
    auto table = MakeTable("empty", 0, 0);
    table->columns.clear();
    table->keptOpen = true;
    // With no columns there is no valid slice, so the table can't be placed in time or in its
    // bank. The pending name is then the only trace of it, which is why HasArchives is false while
    // HasArchivesOrStickers is true.
    m_archives.AddArchiveTable("camera", table);
    EXPECT_FALSE(m_archives.HasArchives());
    EXPECT_FALSE(m_archives.HasArchivesInBank(table->BankIdentity()));
    // The count is checked, not the flag, because writing false to an already false flag would
    // otherwise go unnoticed.
    EXPECT_EQ(table->stickerFlagSets, 0);
    EXPECT_EQ(m_archives.GetPendingArchiveNames(), TableArchives::names_set_t{"empty"});
    EXPECT_TRUE(m_archives.HasArchivesOrStickers());
    EXPECT_EQ(m_sink.Announced(), std::vector<std::string>{"camera"});
    EXPECT_TRUE(m_sink.Errors().empty());

    const SmEvent event = m_sink.Events().at(0);
    EXPECT_EQ(event.m_eventId, 8001u);
    EXPECT_EQ(event.m_severity, 4u);
    EXPECT_EQ(event.m_text, "Archive table was changed!");
    EXPECT_EQ(event.m_path, "");
    // The archive source travels in the third name, the one CmArchivesSink::PostEvent reads for
    // its list of announcements.
    EXPECT_EQ(event.m_names, (std::array<std::string, 4>{"", "", "camera", ""}));
}

TEST_F(TableArchivesTest, AnUnreadableArchiveStaysVisibleAndIsReported)
{
    auto broken = MakeTable("Cam_ARCHIVE_1", 0, 100);
    // Makes the column queries throw while name and bank still answer, so the entry can be listed
    // and matched by name.
    broken->columnsFail = true;
    m_archives.AddArchiveTable("Cam", broken);

    EXPECT_TRUE(m_archives.HasArchivesOrStickers());
    EXPECT_FALSE(m_archives.HasArchives());
    EXPECT_EQ(Names(m_archives), names_t{"Cam_ARCHIVE_1"});
    ASSERT_EQ(m_sink.Errors().size(), 1u);
    // Only the start of the line and the inner message are compared, so the test doesn't depend on
    // what else the exception text holds.
    EXPECT_EQ(m_sink.Errors()[0].rfind("Archive table 'Cam_ARCHIVE_1' could not be read: ", 0), 0u)
        << m_sink.Errors()[0];
    EXPECT_NE(m_sink.Errors()[0].find("Error opening table column!"), std::string::npos);
    EXPECT_EQ(m_archives.GetLastArchiveOfColumn("Cam", "video"), "");

    // Readable archives are listed before it; removal by name finds it and announces.
    m_archives.AddArchiveTable("Cam", MakeTable("Cam_LOCAL_2", 200, 300));
    EXPECT_EQ(Names(m_archives), (names_t{"Cam_LOCAL_2", "Cam_ARCHIVE_1"}));
    m_archives.RemoveArchive("Cam", "cam_archive_1", true);
    EXPECT_EQ(Names(m_archives), names_t{"Cam_LOCAL_2"});
    // One announcement for adding the unreadable table, one for the readable one and one for the
    // removal.
    EXPECT_EQ(m_sink.Announced(), (std::vector<std::string>{"Cam", "Cam", "Cam"}));

    // A table that cannot even name itself is listed under the stand-in name.
    auto nameless = std::make_shared<NmTableTest::CmRefusingTable>();
    m_archives.AddArchiveTable("Cam", nameless);
    EXPECT_EQ(Names(m_archives), (names_t{"Cam_LOCAL_2", SmArchiveTable::UnreadableName}));
    EXPECT_EQ(m_sink.Errors().size(), 2u);
}

TEST_F(TableArchivesTest, UnreadableArchivesLeaveWithTheirBankAndWithClear)
{
    auto broken = MakeTable("broken", 0, 100, 2);
    broken->columnsFail = true;
    broken->archiveSource = "Cam";
    m_archives.AddArchiveTable("Cam", broken);
    m_archives.AddArchiveTable("Cam", MakeTable("kept", 0, 100, 3));
    // The bank of an unreadable table is still known, so it goes with bank 2 while "kept" in bank
    // 3 stays.
    m_archives.RemoveArchivesOfBank(broken->BankIdentity());
    EXPECT_EQ(Names(m_archives), names_t{"kept"});

    m_archives.AddArchiveTable("Cam", broken);
    m_archives.Clear();
    // There are no stickers here, so false proves that Clear dropped the unreadable entry as well
    // as the readable one.
    EXPECT_FALSE(m_archives.HasArchivesOrStickers());
}

TEST_F(TableArchivesTest, EqualBeginsKeepInsertionOrderAndRemovingOneKeepsTheOther)
{
    auto first = MakeTable("first", 100, 200, 1, 10);
    auto second = MakeTable("second", 100, 150, 1, 20);
    m_archives.AddArchiveTable("camera", first);
    m_archives.AddArchiveTable("camera", second);
    EXPECT_EQ(Names(m_archives), (names_t{"first", "second"}));

    struct SmAll : CmArchiveFilter
    {
        bool Accept(NmInterface::ImTable&) override { return true; }
    } all;
    TableArchives::bank_tables_t selected;
    // 1 << 4 is the identity of bank 1, since the scripted table turns its bank number into an
    // address by shifting it four bits. The two sizes add up to 30, far below 1000, so the limit
    // doesn't cut the selection short.
    m_archives.SelectArchivesOfBank(1 << 4, 1000, Ms(1000), selected, &all);
    // Both tables begin at 100, so the result must be able to hold equal keys and keep them in the
    // order of insertion.
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected.begin()->second, first);

    m_archives.RemoveArchive("camera", "FIRST", true);
    EXPECT_EQ(Names(m_archives), names_t{"second"});
    EXPECT_TRUE(m_archives.HasArchivesInBank(second->BankIdentity()));
    // The earliest time stays at 100 because "second" begins there too; removing one of two equal
    // begins must not take the other out of the bank's index.
    EXPECT_EQ(m_archives.GetEarliestArchiveTimeInBank(second->BankIdentity()), Ms(100));
    selected.clear();
    m_archives.SelectArchivesOfBank(second->BankIdentity(), 1000, Ms(1000), selected, &all);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.begin()->second, second);
}

TEST_F(TableArchivesTest, RemoveByNameIgnoresCaseTakesEveryEntryAndAnnouncesOnlyRemovals)
{
    m_archives.AddArchiveTable("camera", MakeTable("Twice", 0, 10));
    m_archives.AddArchiveTable("camera", MakeTable("twice", 20, 30));
    auto pending = MakeTable("other", 40, 50);
    pending->keptOpen = true;
    m_archives.AddArchiveTable("camera", pending);
    // Taken after the three additions, so the checks below count only what the removals and the
    // last addition announce.
    const size_t announced = m_sink.Announced().size();

    m_archives.RemoveArchive("camera", "missing", true);
    EXPECT_EQ(m_sink.Announced().size(), announced);
    // Two entries leave, "Twice" and "twice", but a single announcement covers them.
    m_archives.RemoveArchive("camera", "TWICE", true);
    EXPECT_EQ(Names(m_archives), names_t{"other"});
    EXPECT_EQ(m_sink.Announced().size(), announced + 1);

    // Without announcing, the change waits for the next announcement, and goes out once.
    m_archives.RemoveArchive("Camera", "OTHER", false);
    EXPECT_TRUE(m_archives.GetPendingArchiveNames().empty());
    EXPECT_EQ(m_sink.Announced().size(), announced + 1);
    // The held-back change for "Camera" and this new one for "camera" go out together: the count
    // rises from one above the start to two, not three.
    m_archives.AddArchiveTable("camera", MakeTable("next", 60, 70));
    EXPECT_EQ(m_sink.Announced().size(), announced + 2);
}

TEST_F(TableArchivesTest, ReplaceArchiveAnnouncesOnce)
{
    m_archives.AddArchiveTable("camera", MakeTable("old", 0, 10));
    // Taking out "old" and putting in "new" share one announcement; the other one in the list
    // comes from the first addition.
    m_archives.ReplaceArchive("camera", "old", MakeTable("new", 0, 10));
    EXPECT_EQ(Names(m_archives), names_t{"new"});
    EXPECT_EQ(m_sink.Announced(), (std::vector<std::string>{"camera", "camera"}));
}

TEST_F(TableArchivesTest, StickersLockTheArchivesTheyOverlap)
{
    auto a = MakeTable("a", 0, 100);
    auto b = MakeTable("b", 100, 200);
    auto c = MakeTable("c", 300, 400);
    auto empty = MakeTable("empty", 0, 0);
    empty->columns.clear();
    for (const auto& table : {a, b, c, empty})
        m_archives.AddArchiveTable("camera", table);

    // A sticker over two archives locks both.
    m_archives.CreateSticker({"s", Ms(50), Ms(150)});
    EXPECT_TRUE(a->stickerFlag && b->stickerFlag);
    EXPECT_FALSE(c->stickerFlag);
    // Moving it frees the first.
    m_archives.UpdateSticker({"s", Ms(150), Ms(250)});
    EXPECT_FALSE(a->stickerFlag);
    EXPECT_TRUE(b->stickerFlag);
    // A second sticker touching c at 400 locks it too.
    m_archives.CreateSticker({"t", Ms(400), Ms(500)});
    EXPECT_TRUE(c->stickerFlag);

    // An archive added later is locked when a sticker slice at, before or after its begin covers it.
    struct SmCase
    {
        const char* name;
        int64_t begin, end;
        bool locked;
    } const cases[] = {
        {"inside", 140, 160, true}, // the slice beginning after it
        {"late", 240, 260, true},   // the slice beginning before it
        {"after", 251, 260, false}, // between the slices
        {"beyond", 450, 460, true}, // in the last slice
        {"later", 501, 600, false}, // after every slice
    };
    std::vector<std::shared_ptr<CmScriptedTable>> added;
    // Within this loop c is a case and hides the table c, which is in use again after it.
    for (const auto& c : cases)
    {
        added.push_back(MakeTable(c.name, c.begin, c.end));
        m_archives.AddArchiveTable("camera", added.back());
        EXPECT_EQ(added.back()->stickerFlag, c.locked) << c.name;
    }
    EXPECT_EQ(empty->stickerFlagSets, 0);

    // Sticker ids ignore case, so "S" deletes "s". That frees b, "inside" and "late", while the
    // table c and "beyond" are still held by "t", and so the bank still has a locked archive.
    m_archives.DeleteSticker("S");
    EXPECT_FALSE(b->stickerFlag || added[0]->stickerFlag || added[1]->stickerFlag);
    EXPECT_TRUE(c->stickerFlag && added[3]->stickerFlag);
    EXPECT_TRUE(m_archives.HasLockedArchiveInBank(a->BankIdentity()));
    m_archives.DeleteSticker("t");
    EXPECT_FALSE(c->stickerFlag || added[3]->stickerFlag);
    EXPECT_FALSE(m_archives.HasLockedArchiveInBank(a->BankIdentity()));
    EXPECT_EQ(empty->stickerFlagSets, 0);
}

TEST_F(TableArchivesTest, StickerHandlerErrorsPassAndChangeNothing)
{
    auto a = MakeTable("a", 0, 100);
    m_archives.AddArchiveTable("camera", a);
    m_archives.SetStickers({{"one", Ms(10), Ms(20)}});
    ASSERT_TRUE(a->stickerFlag);
    // Keeping the number of writes shows even a failed call that rewrites the flag with the value
    // it already had.
    const int sets = a->stickerFlagSets;

    struct SmCase
    {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // The cases run one after another on the same register, so each also starts from what the
    // failed calls before it left behind.
    const SmCase cases[] = {
        {"create",
         [&] {
             m_archives.CreateSticker({"ONE", Ms(0), Ms(1)});
         },
         "Error creating sticker!. Specified sticker id already exists."},
        {"invalid",
         [&] {
             m_archives.CreateSticker({"two", Ms(5), Ms(1)});
         },
         "Sticker is not valid, the end time is before the begin time"},
        {"update",
         [&] {
             m_archives.UpdateSticker({"two", Ms(0), Ms(1)});
         },
         "Error updating sticker!. Sticker id does not exist."},
        {"delete", [&] { m_archives.DeleteSticker("two"); },
         "Error deleting sticker!. Specified sticker id does not exist."},
        {"set",
         [&] {
             // The ids differ only in case and so count as duplicates. The new list must be
             // refused as a whole: the old sticker at 10 to 20 still covers 15, and 500 to 600
             // stays uncovered.
             m_archives.SetStickers({{"x", Ms(500), Ms(600)}, {"X", Ms(500), Ms(600)}});
         },
         "Stickers contain duplicate IDs"},
        {"size", [&] { m_archives.GetStickerSize("two"); },
         "Error getting sticker timeslice!. Specified sticker id does not exist."},
    };
    for (const SmCase& c : cases)
    {
        try
        {
            c.call();
            ADD_FAILURE() << c.what << " did not fail";
        }
        catch (const CmDatabaseError& error)
        {
            EXPECT_EQ(error.GetMessage(), c.message) << c.what;
        }
        EXPECT_TRUE(a->stickerFlag) << c.what;
        EXPECT_EQ(a->stickerFlagSets, sets) << c.what;
        // Together with the next check this shows that the set of stickers itself is unchanged,
        // not just the lock on the table.
        EXPECT_TRUE(m_archives.IsCoveredBySticker(Slice(15, 15))) << c.what;
        EXPECT_FALSE(m_archives.IsCoveredBySticker(Slice(500, 600))) << c.what;
    }
}

TEST_F(TableArchivesTest, StickerSizeCountsTheOverlappedArchives)
{
    // Sizes of 1, 10 and 100 make each sum name its archives: 11 is a and b, 110 is b and c.
    m_archives.AddArchiveTable("camera", MakeTable("a", 100, 200, 1, 1));
    m_archives.AddArchiveTable("camera", MakeTable("b", 200, 300, 1, 10));
    m_archives.AddArchiveTable("camera", MakeTable("c", 400, 500, 1, 100));
    struct SmCase
    {
        int64_t begin, end;
        uint64_t size;
    } const cases[] = {
        {0, 50, 0},      // before the oldest archive
        {0, 150, 1},     // beginning before the oldest archive
        {150, 250, 11},  // across two
        {200, 200, 10},  // the scan starts at the last archive beginning at or before it
        {310, 390, 0},   // in a gap
        {250, 1000, 110} // to the end
    };
    for (const auto& c : cases)
    {
        // SetStickers replaces the whole set, so the id "s" can be used again in every case.
        m_archives.SetStickers({{"s", Ms(c.begin), Ms(c.end)}});
        EXPECT_EQ(m_archives.GetStickerSize("s"), c.size) << c.begin << ".." << c.end;
    }
}

TEST_F(TableArchivesTest, NullTablesFailWithIntegrityCodeOneAndLeaveTheOutputs)
{
    // The outputs start with an entry so that the size checks at the end show the null check comes
    // before any clearing.
    TableArchives::archive_sources_t sources{{"keep", "me"}};
    TableArchives::bank_sizes_t banks{{"keep", {1, 2}}};
    try
    {
        m_archives.GetArchivesOfTableInBank(sources, nullptr, true, nullptr);
        ADD_FAILURE();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(error.GetErrorCode(), 1);
        EXPECT_EQ(error.GetMessage(), "Request error: MasterTable::GetArchivesOfTableInBank got null ptr!");
        // Only the function name up to the bracket is compared, so moving code within the source
        // doesn't break the test.
        EXPECT_EQ(error.GetLocation().rfind("NmDatabase::TableArchives::GetArchivesOfTableInBank (", 0), 0u);
    }
    try
    {
        m_archives.GetBankInfo(banks, nullptr);
        ADD_FAILURE();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(error.GetErrorCode(), 1);
        EXPECT_EQ(error.GetMessage(), "Request error: MasterTable::GetBankInfo got null ptr!");
        EXPECT_EQ(error.GetLocation().rfind("NmDatabase::TableArchives::GetBankInfo (", 0), 0u);
    }
    EXPECT_EQ(sources.size(), 1u);
    EXPECT_EQ(banks.size(), 1u);

    // Without archives the table is not even asked for its bank.
    m_archives.GetArchivesOfTableInBank(sources, std::make_shared<NmTableTest::CmRefusingTable>(), true, nullptr);
    EXPECT_TRUE(sources.empty());
}

TEST_F(TableArchivesTest, ArchivesOfTableInBankSplitByBankAndFilter)
{
    auto live = MakeTable("camera", 900, 1000, 1);
    auto here = MakeTable("here", 0, 100, 1);
    here->archiveSource = "camera";
    auto there = MakeTable("there", 100, 200, 2);
    // The source is matched to the live table's name without regard to case, but is handed back as
    // the archive spells it, "CAMERA".
    there->archiveSource = "CAMERA";
    auto locked = MakeTable("locked", 200, 300, 1);
    for (const auto& table : {here, there, locked})
        m_archives.AddArchiveTable("camera", table);
    // Only "locked", from 200 to 300, overlaps 250 to 260, so it is the only one the filter turns
    // down.
    m_archives.CreateSticker({"s", Ms(250), Ms(260)});
    struct SmUnlocked : CmArchiveFilter
    {
        bool Accept(NmInterface::ImTable& table) override { return !table.GetStickerFlag(); }
    } unlocked;

    TableArchives::archive_sources_t sources;
    m_archives.GetArchivesOfTableInBank(sources, live, true, nullptr);
    EXPECT_EQ(sources, (TableArchives::archive_sources_t{{"here", "camera"}, {"locked", "camera"}}));
    // The same map is used again and "locked" disappears from it, so each call replaces the
    // earlier content.
    m_archives.GetArchivesOfTableInBank(sources, live, true, &unlocked);
    EXPECT_EQ(sources, (TableArchives::archive_sources_t{{"here", "camera"}}));
    // Passing false turns the bank condition round: now only archives outside the live table's
    // bank are given.
    m_archives.GetArchivesOfTableInBank(sources, live, false, &unlocked);
    EXPECT_EQ(sources, (TableArchives::archive_sources_t{{"there", "CAMERA"}}));
}

TEST_F(TableArchivesTest, BankInfoCountsTheLiveTableUnlockedAndSkipsNamelessBanks)
{
    auto live = MakeTable("camera", 900, 1000, 1, 1000);
    auto a = MakeTable("a", 0, 100, 1, 1);
    auto b = MakeTable("b", 100, 200, 2, 10);
    auto nameless = MakeTable("c", 200, 300, 3, 100);
    nameless->bankFolder = "";
    for (const auto& table : {a, b, nameless})
        m_archives.AddArchiveTable("camera", table);
    m_archives.SetStickers({{"all", Ms(0), Ms(2000)}});
    // Set on purpose, to show that the live table's flag is not counted as locked size.
    live->stickerFlag = true;

    TableArchives::bank_sizes_t banks{{"stale", {1, 1}}};
    m_archives.GetBankInfo(banks, live);
    // The first number is the total and the second the locked part. Bank 1 has 1000 from the live
    // table plus 1 from a, with only a's 1 locked; bank 2 has 10, all locked. Bank 3 is left out
    // for its empty folder, and the stale entry is gone.
    EXPECT_EQ(banks, (TableArchives::bank_sizes_t{{"/banks/1", {1001, 1}}, {"/banks/2", {10, 10}}}));
    EXPECT_EQ(m_archives.GetLockedSizeInBank(b->BankIdentity()), 10u);
    // 99 is not a multiple of 16, so no scripted bank has this identity, and an unknown bank
    // counts as zero.
    EXPECT_EQ(m_archives.GetLockedSizeInBank(99), 0u);
}

TEST_F(TableArchivesTest, SelectionsTakeTheOldestAcceptedUntilTheSizeThenWhileOlderThanTheTime)
{
    struct SmOddSize : CmArchiveFilter
    {
        bool Accept(NmInterface::ImTable& table) override { return table.GetSizeUnlocked() % 2 == 1; }
    } odd;
    // The filter turns down t1 because its size 2 is even. With a limit of 6, t0 gives 5, which is
    // not enough, so t2 is taken as well and the sum of 12 ends the selection before t3.
    const int64_t begins[] = {0, 100, 200, 300, 400};
    const uint64_t sizes[] = {5, 2, 7, 9, 11};
    for (int i = 0; i < 5; ++i)
        m_archives.AddArchiveTable("camera",
                                   MakeTable("t" + std::to_string(i), begins[i], begins[i] + 50, 1, sizes[i]));
    const uint64_t bank = uint64_t{1} << 4;

    struct SmCase
    {
        uint64_t sizeLimit;
        int64_t timeLimit;
        bool filtered;
        std::vector<std::string> names;
    } const cases[] = {
        {0, 0, true, {}},                  // nothing needed
        {0, 250, true, {"t0", "t2"}},      // older than the time only
        {6, 0, true, {"t0", "t2"}},        // until 12 bytes reach 6
        {13, 0, true, {"t0", "t2", "t3"}}, // 21 bytes reach 13
        {1000, 0, true, {"t0", "t2", "t3", "t4"}},
        {1000, 1000, false, {}}, // no filter, nothing taken
    };
    for (const SmCase& c : cases)
    {
        TableArchives::bank_tables_t selected;
        m_archives.SelectArchivesOfBank(bank, c.sizeLimit, Ms(c.timeLimit), selected, c.filtered ? &odd : nullptr);
        std::vector<std::string> names;
        for (const auto& [begin, table] : selected)
            names.push_back(table->GetName());
        EXPECT_EQ(names, c.names) << c.sizeLimit << " " << c.timeLimit;

        TableArchives::bank_tables_t all;
        struct SmAll : CmArchiveFilter
        {
            bool Accept(NmInterface::ImTable&) override { return true; }
        } every;
        // The highest possible size limit takes the bank's five tables, so SelectArchivesToRemove
        // below gets unfiltered input and must reach the same names by its own use of limits and
        // filter.
        m_archives.SelectArchivesOfBank(bank, UINT64_MAX, Ms(0), all, &every);
        TableArchives::infos_t infos;
        TableArchives::SelectArchivesToRemove(all, c.sizeLimit, Ms(c.timeLimit), infos, c.filtered ? &odd : nullptr);
        std::vector<std::string> infoNames;
        for (const SmArchiveTableInfo& info : infos)
            infoNames.push_back(info.m_name);
        EXPECT_EQ(infoNames, c.names) << c.sizeLimit << " " << c.timeLimit;
    }
    TableArchives::bank_tables_t none;
    m_archives.SelectArchivesOfBank(99, 1000, Ms(1000), none, &odd);
    EXPECT_TRUE(none.empty());
}

TEST_F(TableArchivesTest, OldArchivesOfABankAreThoseBeganBeforeNowLessTheAge)
{
    NmPlatform::CmSimulatedClock clock;
    // The clock stands at 10,000 ms. The 64-bit factor is needed because the product, ten billion
    // nanoseconds, doesn't fit in 32 bits.
    clock.SetRealTimeNanoseconds(int64_t{10'000} * 1'000'000);
    auto a = MakeTable("a", 1000, 2000, 1, 3);
    a->archiveSource = "camera";
    m_archives.AddArchiveTable("camera", a);
    m_archives.AddArchiveTable("camera", MakeTable("b", 5000, 6000, 1, 4));
    m_archives.AddArchiveTable("camera", MakeTable("c", 100, 200, 2, 5));

    TableArchives::infos_t infos;
    // One millisecond is 10,000 ticks, so the age is 5000 ms and the border lies at 10,000 - 5000
    // = 5000. Only a, begun at 1000, is older; b begins exactly on the border and is left out, and
    // c belongs to another bank.
    m_archives.GetArchivesOfBankOlderThan(a->BankIdentity(), infos, NmTimeStamp::CmTimeSpan::FromTicks(5000 * 10'000));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos.front().m_name, "a");
    EXPECT_EQ(infos.front().m_archiveSource, "camera");
    EXPECT_EQ(infos.front().m_begin, Ms(1000));
    EXPECT_EQ(infos.front().m_size, 3u);
    infos.clear();
    // An age of 4000 ms moves the border to 6000, so b at 5000 now counts too.
    m_archives.GetArchivesOfBankOlderThan(a->BankIdentity(), infos, NmTimeStamp::CmTimeSpan::FromTicks(4000 * 10'000));
    EXPECT_EQ(infos.size(), 2u);
}

TEST_F(TableArchivesTest, RemovingABankAnnouncesTheArchiveSourcesOfItsTables)
{
    auto a = MakeTable("a", 0, 100, 1);
    // Differs from the "camera" given when adding, because removal by bank is told no source and
    // must take it from the table.
    a->archiveSource = "first";
    a->keptOpen = true;
    auto b = MakeTable("b", 100, 200, 2);
    b->archiveSource = "second";
    m_archives.AddArchiveTable("camera", a);
    m_archives.AddArchiveTable("camera", b);
    const size_t announced = m_sink.Announced().size();
    m_archives.RemoveArchivesOfBank(a->BankIdentity());
    EXPECT_EQ(Names(m_archives), names_t{"b"});
    EXPECT_FALSE(m_archives.HasArchivesInBank(a->BankIdentity()));
    EXPECT_TRUE(m_archives.GetPendingArchiveNames().empty());
    const auto names = m_sink.Announced();
    // Only the announcements after the two additions are compared, so "second" from the untouched
    // bank must not appear.
    EXPECT_EQ(std::vector<std::string>(names.begin() + announced, names.end()), std::vector<std::string>{"first"});
}

TEST_F(TableArchivesTest, ClearKeepsTheStickers)
{
    m_archives.AddArchiveTable("camera", MakeTable("a", 0, 100));
    m_archives.CreateSticker({"s", Ms(0), Ms(10)});
    m_archives.Clear();
    EXPECT_FALSE(m_archives.HasArchives());
    // No archive is left, so this answer rests on the sticker alone.
    EXPECT_TRUE(m_archives.HasArchivesOrStickers());
    EXPECT_TRUE(m_archives.IsCoveredBySticker(Slice(5, 6)));
}
} // namespace
} // namespace NmDatabase::NmTableArchivesTest
