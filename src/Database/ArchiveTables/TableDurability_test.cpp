/*
 * Checks which folder changes outlast a power loss that is simulated through CmFileFaults. The
 * power-loss tests start recording, change the table folder through the NmPlatform file calls,
 * sync or leave out the sync, apply the loss and then look at what is on disk. The last test
 * instead injects sync failures and expects them to come out as CmError. The fixture gives each
 * test its own temporary root with an existing bank folder.
 */
#include "Database/ArchiveTables/TableDurability.h"

#include "Primitives/Common/Error.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <string>

namespace NmDatabase
{
namespace
{
using NmPlatform::CmFileFaults;

// A file written through the file calls, so the power-loss journal sees it.
void WriteJournaled(const std::string& path, const std::string& text)
{
    const int fd = NmPlatform::OpenFile(path, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    uint32_t done = 0;
    EXPECT_TRUE(NmPlatform::WriteFile(fd, path, text.data(), static_cast<uint32_t>(text.size()), done));
    ::close(fd);
}

class TableDurabilityTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directories(m_bank); }

    NmPlatform::CmFileFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_root;
    // The order of these members matters: m_bank is built from m_root, and m_table from m_bank.
    std::string m_bank = m_root / "bank";
    std::string m_table = m_bank + "/Cam 1";
};
} // namespace

TEST_F(TableDurabilityTest, NewTableFolderSurvivesPowerLossOnlyWhenSynced)
{
    // The pass without the sync shows that the simulated loss really drops the folder; only then
    // does its survival in the second pass prove anything about SyncTableFolder.
    for (const bool synced : {false, true})
    {
        SCOPED_TRACE(synced ? "synced" : "not synced");
        // Cleared before recording starts, so that CreateDirectory finds no folder left from the
        // pass before.
        std::filesystem::remove_all(m_table);
        CmFileFaults::RecordPowerLoss(m_root.Path().string());
        ASSERT_TRUE(NmPlatform::CreateDirectory(m_table));
        ASSERT_TRUE(NmPlatform::CreateDirectory(m_table + "/column"));
        WriteJournaled(m_table + "/config.xml", "<config/>");
        WriteJournaled(m_table + "/column/pindex.idx", std::string(1000, 'p'));
        if (synced)
            SyncTableFolder(NmFile::CmDirectory(m_table));
        CmFileFaults::ApplyPowerLoss(NmPlatform::EmPowerLoss::DropUnsynced, 0);
        EXPECT_EQ(synced, std::filesystem::exists(m_table + "/config.xml"));
        EXPECT_EQ(synced, std::filesystem::exists(m_table + "/column/pindex.idx"));
        if (synced)
        {
            // The size shows that the file's 1000 bytes were made durable and not just its name.
            EXPECT_EQ(1000u, std::filesystem::file_size(m_table + "/column/pindex.idx"));
        }
    }
}

// For a folder whose writers synced their files: its names and its display-name file, which the
// settings' writer leaves unsynced, survive a power loss; a file its writer did not sync stays
// the writer's to sync.
TEST_F(TableDurabilityTest, FolderNamesAndDisplayNameSurvivePowerLossWhenSynced)
{
    std::filesystem::create_directories(m_table);
    // The table folder's own entry is settled before recording starts, because
    // SyncTableFolderNames does not sync the bank that holds it.
    ASSERT_TRUE(NmPlatform::SyncDirectory(m_bank));
    CmFileFaults::RecordPowerLoss(m_root.Path().string());
    ASSERT_TRUE(NmPlatform::CreateDirectory(m_table + "/column"));
    WriteJournaled(m_table + "/desktop.ini", "[.ShellClassInfo]");
    WriteJournaled(m_table + "/column/pindex.idx", std::string(1000, 'p'));
    SyncTableFolderNames(NmFile::CmDirectory(m_table));
    CmFileFaults::ApplyPowerLoss(NmPlatform::EmPowerLoss::DropUnsynced, 0);
    EXPECT_TRUE(std::filesystem::is_directory(m_table + "/column"));
    ASSERT_TRUE(std::filesystem::exists(m_table + "/desktop.ini"));
    // The text "[.ShellClassInfo]" is 17 bytes long, so the content survived along with the name.
    EXPECT_EQ(17u, std::filesystem::file_size(m_table + "/desktop.ini"));
    // Only the names directly in the table folder were synced: "column" survives, but neither the
    // entries inside it nor this file's data were covered.
    EXPECT_FALSE(std::filesystem::exists(m_table + "/column/pindex.idx"));
}

TEST_F(TableDurabilityTest, RemovedTableFolderStaysRemovedOnlyWhenSynced)
{
    for (const bool synced : {false, true})
    {
        SCOPED_TRACE(synced ? "synced" : "not synced");
        std::filesystem::create_directories(m_table);
        ASSERT_TRUE(NmPlatform::SyncDirectory(m_bank));
        CmFileFaults::RecordPowerLoss(m_root.Path().string());
        // The folder is empty here, so a single call removes it and the bank's entry is the one
        // change recorded.
        ASSERT_TRUE(NmPlatform::RemoveDirectory(m_table));
        if (synced)
            SyncBankFolder(NmFile::CmDirectory(m_bank));
        CmFileFaults::ApplyPowerLoss(NmPlatform::EmPowerLoss::DropUnsynced, 0);
        // Without the sync of the bank the removal itself is lost and the folder comes back.
        EXPECT_EQ(!synced, std::filesystem::exists(m_table));
    }
}

TEST_F(TableDurabilityTest, FailedSyncIsAnError)
{
    std::filesystem::create_directories(m_table);
    // The fault sits on the bank's path, so SyncTableFolder fails at its final step, after the
    // table's own tree.
    CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, m_bank, 5);
    EXPECT_THROW(SyncTableFolder(NmFile::CmDirectory(m_table)), NmError::CmError);
    CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, m_bank, 5);
    EXPECT_THROW(SyncBankFolder(NmFile::CmDirectory(m_bank)), NmError::CmError);
    // This fault sits on the table folder instead, the one directory that SyncTableFolderNames
    // syncs. The folder has no display-name file, so that step is skipped.
    CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, m_table, 5);
    EXPECT_THROW(SyncTableFolderNames(NmFile::CmDirectory(m_table)), NmError::CmError);
}
} // namespace NmDatabase
