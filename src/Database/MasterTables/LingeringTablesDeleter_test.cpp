/*
 * Runs LingeringTablesDeleter on real folders in a temporary bank and on a table manager in which
 * the fixture has recorded their deletions. One test makes the file layer refuse a folder, the
 * other uses a storage that throws an unrelated error. Both compare the folders left on disk with
 * the names left pending, because the two must agree after a run, complete or cut short.
 */
#include "Database/MasterTables/LingeringTablesDeleter.h"

#include "Database/Banks/Storage.h"
#include "Database/Tables/TableManager.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <string>

namespace NmDatabase
{
namespace
{
// Lists direct children only, so the nested "Column" folders do not appear; the set makes the
// unspecified directory order irrelevant.
std::set<std::string> FolderNames(const std::filesystem::path& path)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> PendingNames(IPendingDelete& pending)
{
    std::set<std::string> names;
    for (const auto& [name, entry] : pending.GetPendingDeletes())
        names.insert(name.str());
    return names;
}

// Refuses one folder with an error that is not the file layer's.
class CmFailingStorage : public CmStorage
{
public:
    explicit CmFailingStorage(std::string refused)
        : m_refused(std::move(refused))
    {
    }
    void RemoveFolderWithRetry(const NmFile::CmDirectory& directory) override
    {
        // An exact string comparison: the refused path must be spelled as in the recorded
        // deletion.
        if (directory.GetPath() == m_refused)
            throw std::bad_alloc();
        CmStorage::RemoveFolderWithRetry(directory);
    }

private:
    std::string m_refused;
};

class LingeringTablesDeleterTest : public ::testing::Test
{
protected:
    LingeringTablesDeleterTest()
    {
        for (const char* name : {"Cam 1", "Cam 2", "Cam 3"})
        {
            // The nested file keeps the folders from being empty, so removing one has to take its
            // content along.
            std::filesystem::create_directories(m_bank.Path() / name / "Column");
            std::ofstream(m_bank.Path() / name / "Column" / "data.bin") << "records";
        }
        m_tables.RegisterPendingDeletes("Bank", {m_bank / "Cam 1", m_bank / "Cam 2", m_bank / "Cam 3"});
    }
    // Faults are set through static calls, not a member, so they are cleared here even when a test
    // ends early.
    ~LingeringTablesDeleterTest() override { NmPlatform::CmFileFaults::Clear(); }

    // The retries between attempts pass at once.
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_bank;
    CmTableManager m_tables;
};

TEST_F(LingeringTablesDeleterTest, AFolderThatCannotGoStaysForTheNextRun)
{
    // The middle folder is refused, so the run must also get past the error to "Cam 3".
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::RemoveDirectory, m_bank / "Cam 2",
                                     NmPlatform::ErrorSharingViolation, 100);
    LingeringTablesDeleter deleter(std::make_shared<CmStorage>(), &m_tables);

    deleter.DeleteLingeringTables();
    EXPECT_EQ((std::set<std::string>{"Cam 2"}), FolderNames(m_bank.Path()));
    EXPECT_EQ((std::set<std::string>{"Cam 2"}), PendingNames(m_tables));

    NmPlatform::CmFileFaults::Clear();
    // Nothing is registered again: the second run works from the entry the first one left.
    deleter.DeleteLingeringTables();
    EXPECT_EQ(std::set<std::string>{}, FolderNames(m_bank.Path()));
    EXPECT_EQ(std::set<std::string>{}, PendingNames(m_tables));
}

TEST_F(LingeringTablesDeleterTest, OtherErrorsReachTheCallerAndKeepTheRest)
{
    // Name order: "Cam 1" goes, "Cam 2" stops the run, "Cam 3" is not reached.
    LingeringTablesDeleter deleter(std::make_shared<CmFailingStorage>(m_bank / "Cam 2"), &m_tables);
    EXPECT_THROW(deleter.DeleteLingeringTables(), std::bad_alloc);
    // Each entry is unregistered right after its own folder goes, so "Cam 1" is missing from both
    // sets despite the exception.
    EXPECT_EQ((std::set<std::string>{"Cam 2", "Cam 3"}), FolderNames(m_bank.Path()));
    EXPECT_EQ((std::set<std::string>{"Cam 2", "Cam 3"}), PendingNames(m_tables));
}
} // namespace
} // namespace NmDatabase
