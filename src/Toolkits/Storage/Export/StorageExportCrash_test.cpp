// Exports cut by a power loss or a failing disk, read back through the storage source. The
// toolkit is built here rather than through the library, so that its database writes through
// this program's file seam; its nested source and the reader still come from the library.
#include "Toolkits/Storage/Export/QVTStorageExportToolkit.h"
#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "Database/Engine/DatabaseFacade.h"
#include "Database/Server/DirectConnection.h"
#include "Database/Server/ServerClient.h"
#include "Database/Server/Server.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "TestSupport/CrashRun.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace NmStorageExportTest;
using NmDatabase::ExportDatabase::ExportColumn::Media;

// The items read back are the first items of a whole export: in order, none twice, none cut.
// Records that were never synced may come back torn, headers included (the block format has no
// checksum): with `torn` only their number and order are checked.
void ExpectPrefixOf(const std::vector<SmReadItem>& whole, const std::vector<SmReadItem>& read, bool torn = false)
{
    ASSERT_LE(read.size(), whole.size());
    for (size_t i = 0; i < read.size(); ++i)
    {
        SCOPED_TRACE(i);
        if (torn)
        {
            EXPECT_TRUE(i == 0 || read[i - 1].begin < read[i].begin);
            continue;
        }
        ExpectSameItem(whole[i], read[i]);
    }
}

// A database of its own attaches the bank, as a recording server does after a power loss, and
// repairs what it finds damaged before the bank goes to a reader.
void RepairBank(const std::string& bank)
{
    CmServer server;
    server.Start(false);
    {
        const std::shared_ptr<NmDatabase::CmDirectConnection> connection = server.Connect();
        {
            const NmDatabase::CmDirectConnection::CmUse use(*connection);
            use.Client().SetStickers({});
            use.Client().AddBank({bank, "1", "", false, 1});
            while (use.Client().GetRepairInfo().m_repairing)
                std::this_thread::yield();
        }
        server.Disconnect(connection.get());
    }
    server.Stop();
}

class StorageExportCrash : public testing::Test
{
protected:
    StorageExportCrash() { NmDatabase::DatabaseFacade::InstallMaker(); }
    ~StorageExportCrash() override { NmDatabase::CmDatabaseFacadeMaker::Clear(); }

    // Errors pass to the caller; a done export hands out its read-back configuration.
    NmToolkit::ImExportToolkit::export_status_t Export(std::string& readBack)
    {
        NmToolkit::CmQVTStorageExportToolkit exporter(m_configuration);
        NmToolkit::ImExportData* result = nullptr;
        const NmToolkit::ImExportToolkit::export_status_t status = exporter.Export(result, &readBack);
        delete result;
        return status;
    }

    // Four groups of four pictures and the whole export of them, read back.
    std::vector<SmReadItem> ExportWhole()
    {
        std::string readBack;
        EXPECT_EQ(NmToolkit::ImExportToolkit::export_status_done, Export(readBack));
        m_readBack = readBack;
        return ReadAll(readBack);
    }

    // Whatever reads back, or nothing when the reader cannot open the table.
    std::vector<SmReadItem> ReadWhatIsLeft(std::string& error) const
    {
        try
        {
            return ReadAll(m_readBack);
        }
        catch (const NmToolkit::ImToolkitError& failure)
        {
            error = failure.GetDescription();
        }
        catch (const NmError::CmError& failure)
        {
            error = failure.GetDescription();
        }
        return {};
    }

    const CmBankFolder m_folder;
    const std::string m_root = m_folder.Folder() / "root";
    const std::string m_bank = m_root + "/bank";
    const NmChainTest::SmCodedItems m_video =
        NmChainTest::EncodeItems("640x480", 24, "-c:v libx264 -bf 0 -g 4 -qp 6", "h264", 10);
    const std::string m_configuration = ExportConfiguration(
        {.bank = m_bank}, T0, T0 + 1000, ProbeTrack(H264Groups(m_video, [](size_t) { return std::string(); })));
    std::string m_readBack;
};

// Cut at points across the export, in each power-loss mode: the bank opens after the database's
// repair and holds the records acknowledged so far, whole and in order; a finished export holds
// all of them. The repair trusts a block only as far as the write cursor's last checkpoint named
// it, and on this clock no checkpoint interval passes within the export: a cut export comes back
// whole or with nothing, never with a part of it.
TEST_F(StorageExportCrash, AnExportCutByAPowerLossReadsBackAsFarAsItGot)
{
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    std::filesystem::create_directories(m_root);
    const std::vector<SmReadItem> whole = ExportWhole();
    ASSERT_EQ(6u, whole.size());

    NmTestSupport::CmCrashRun run(
        m_root, [](const std::string&) {},
        [&](NmTestSupport::CmCrashRun& self)
        {
            std::string readBack;
            if (Export(readBack) == NmToolkit::ImExportToolkit::export_status_done)
                self.Acknowledge(readBack);
        });
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, 2u);
    // About forty points from the bank's making to the table's closing, every one of the last
    // stretch (where the table closes), and the uncut run.
    const uint64_t step = std::max<uint64_t>(1, changes / 40);
    // Cuts before the close that found none of the records.
    size_t empty = 0;
    for (uint64_t point = 1; point <= changes + 1; point += point + step > changes ? 1 : step)
        for (const auto& [mode, seed] : {std::pair{NmPlatform::EmPowerLoss::KeepAll, 0},
                                         {NmPlatform::EmPowerLoss::DropUnsynced, 0},
                                         {NmPlatform::EmPowerLoss::TearUnsynced, 0},
                                         {NmPlatform::EmPowerLoss::TearUnsynced, 1}})
        {
            SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes) + ", mode " +
                         std::to_string(static_cast<int>(mode)) + ", seed " + std::to_string(seed));
            run.Run(point, mode, static_cast<uint64_t>(seed));
            const bool finished = !run.Acknowledged().empty();
            std::string error;
            try
            {
                // Cut before the bank was whole, there is no bank to attach.
                RepairBank(m_bank);
            }
            catch (const NmError::CmError& failure)
            {
                error = failure.GetDescription();
            }
            const std::vector<SmReadItem> read = ReadWhatIsLeft(error);
            if (finished)
            {
                EXPECT_EQ("", error);
                EXPECT_EQ(whole.size(), read.size());
            }
            ExpectPrefixOf(whole, read, !finished && mode == NmPlatform::EmPowerLoss::TearUnsynced);
            EXPECT_TRUE(read.empty() || read.size() == whole.size()) << read.size() << " of " << whole.size();
            if (!finished && read.empty())
                ++empty;
            if (HasFailure())
                return;
        }
    EXPECT_GT(empty, 0u);
}

// A disk that fills while the records go out ends the export with the toolkit's stream error,
// and the records written before it read back. Each group of pictures here is larger than the
// block's append buffer, so each goes to the block file in a write of its own.
TEST_F(StorageExportCrash, AWriteFailureEndsTheExportAndKeepsWhatWasWritten)
{
    NmPlatform::CmFileFaultScope faults;
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const std::vector<SmReadItem> whole = ExportWhole();
    ASSERT_EQ(6u, whole.size());
    const std::string blocks = m_bank + "/Export/" + Media + "/block0.blk";
    ASSERT_TRUE(std::filesystem::exists(blocks));

    for (const uint32_t written : {0u, 1u, 4u})
    {
        SCOPED_TRACE(written);
        std::filesystem::remove_all(m_bank);
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, blocks, NmPlatform::ErrorDiskFull, 1000,
                                         written);
        std::string readBack;
        try
        {
            Export(readBack);
            ADD_FAILURE() << "exported";
        }
        catch (const NmToolkit::ImToolkitError& error)
        {
            EXPECT_EQ(3, error.GetErrorCode());
            EXPECT_EQ("Error writing to stream!", error.GetMessage());
        }
        NmPlatform::CmFileFaults::Clear();
        std::string error;
        const std::vector<SmReadItem> read = ReadWhatIsLeft(error);
        EXPECT_EQ("", error);
        EXPECT_EQ(written, read.size());
        ExpectPrefixOf(whole, read);
    }
}
} // namespace
