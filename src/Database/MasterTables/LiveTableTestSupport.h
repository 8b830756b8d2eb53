/*
 * Builds a live table with its real handler in a bank on disk, and replaces the two collaborators
 * whose calls tests want to see, the split strategy and the archive completion, by recorders. A
 * test makes an SmLiveWorld, opens the cursor, adds batches and closes the cursor again; the
 * batches go through the handler, which consults the strategy, and the recorders then hold what
 * was asked.
 */
#pragma once

#include "Database/MasterTables/ArchiveCompletion.h"
#include "Database/MasterTables/LiveTableHandler.h"
#include "Database/MasterTables/TableSplitStrategy.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/Tables/TableCursorTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase::NmLiveTableTest
{
using namespace NmTableCreationTest;
using NmTableCursorTest::Ms;
using NmTableCursorTest::T0;
using table_t = ILiveTableHandler::table_t;

constexpr const char* LiveName = "camera";
// Media (type 1), a sequence column (type 2) and two plain columns, the last never written.
inline const std::string MediaColumn = "7ea9b53b-749e-420b-891b-43b238f6144e";
inline const std::string EventColumn = "8b742df9-5ba1-49df-ace1-66e54f5dc295";
inline const std::string PlainColumn = "2df16e48-06be-11e1-a0ff-e1314924019b";
inline const std::string UnusedColumn = "a127be95-b3ed-4f0b-999b-07efe8d16f9f";
constexpr uint32_t LiveColumns = 0x1 | 0x2 | 0x8 | 0x20;
// Add leaves the other two columns out. A column still without records when a split runs is
// deleted from the new archive.
inline const std::vector<std::string> WrittenColumns = {MediaColumn, PlainColumn};

// Uses the same scale as Add, so At(1'000) is the begin of a record added with Add(1'000, 2'000).
inline NmTimeStamp::CmTimeStamp At(uint64_t ms)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + ms * Ms);
}

// Notes the table's name and the flag, and completes nothing.
class CmRecordingCompletion : public IArchiveCompletion
{
public:
    void CompleteAfterCommitWindow(NmInterface::ImTable& table, bool registerArchives) override
    {
        m_calls.emplace_back(table.GetName(), registerArchives);
    }
    std::vector<std::pair<std::string, bool>> m_calls;
};

// Records what it was asked and splits every wanted split when told to.
class CmRecordingStrategy : public ITableSplitStrategy
{
public:
    void HandleSplit(NmInterface::ImTable* table, bool splitWanted, split_t split) override
    {
        // Noted before the split runs, so the question is on record even if the split throws. With
        // m_split left false a wanted split is dropped, not kept for later.
        m_asked.push_back(splitWanted);
        if (splitWanted && m_split)
            split(table);
    }
    void ResetPending() override { ++m_resets; }

    bool m_split = false;
    std::vector<bool> m_asked;
    int m_resets = 0;
};

// A live table "camera" in a real bank with its handler, as a master table holds them.
struct SmLiveWorld
{
    SmLiveWorld(const std::string& root, bool fresh,
                std::shared_ptr<ITableSplitStrategy> splitStrategy = std::make_shared<CmRecordingStrategy>())
        : world(root, fresh)
        , strategy(std::move(splitStrategy))
    {
        if (fresh)
        {
            world.creator->CreateTableInBank(live, LiveName, LiveName, world.BankDirectory(), "Gate", "North",
                                             LiveColumns, "");
            world.wrapper->UpdateTableDatabase(*live, 0);
        }
        else
        {
            // A table from an earlier world is read back from its folder and given to the manager,
            // where CreateLocalArchive looks the live table up by name.
            world.creator->RestoreTableFromDirectory(live, *world.storageBank, LiveName);
            world.manager->AddTable(LiveName, live);
        }
        handler = std::make_unique<LiveTableHandler>(LiveName, &world.sink, &world.helper, world.wrapper.get(),
                                                     world.creator.get(), world.reservations, world.manager, strategy,
                                                     &archives, &completion);
    }
    ~SmLiveWorld()
    {
        // The handler holds plain pointers to archives and completion, so it goes first; the
        // archives are then let go while the live table and the world still exist.
        handler.reset();
        archives.Clear();
    }

    // Throws std::bad_cast if the world was given another kind of strategy.
    CmRecordingStrategy& Recording() { return dynamic_cast<CmRecordingStrategy&>(*strategy); }

    // As the master table does: the name reserved around the opening.
    void OpenCursor()
    {
        live->Open();
        // The opening may split the table, and a split opens it as a reserved table. The
        // reservation ends with this method, so a test that calls the split directly reserves the
        // name itself.
        TableReservationsScope scope(*world.reservations, LiveName);
        cursor = handler->OpenTableWriteCursor(*live);
    }
    void CloseCursor()
    {
        handler->CloseTableWriteCursor(*live, cursor, true);
        live->Close();
    }
    // One record per written column at [begin, end) milliseconds, through the handler.
    void Add(uint64_t begin, uint64_t end, const SmTableSplitSettings& settings = SmTableSplitSettings())
    {
        // The column ids are looked up through the cursor, so it must be open.
        NmTableCursorTest::AddBatchThrough(
            WrittenColumns, T0 + begin * Ms, T0 + end * Ms,
            [&](const std::string& name) { return live->GetColumnId(cursor, NmCommon::cistring_t(name)); },
            [&](const std::vector<NmCommon::cistring_t>& ids, const std::vector<SmRecordToAdd>& records)
            { handler->AddRecords(*live, cursor, records, ids, settings); });
    }

    // Declared first because archives is built from its sink, and so destroyed last.
    SmCreationWorld world;
    TableArchives archives{world.sink};
    CmRecordingCompletion completion;
    std::shared_ptr<ITableSplitStrategy> strategy;
    table_t live;
    std::unique_ptr<LiveTableHandler> handler;
    NmInterface::ImTable::write_cursor_handle_t cursor = nullptr;
};
} // namespace NmDatabase::NmLiveTableTest
