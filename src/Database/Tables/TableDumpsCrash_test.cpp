/*
 * Replays a recorded table dump into an empty table under simulated power loss and checks what
 * each crash leaves on disk. SetUp fills a signed, encrypted source and keeps both its media
 * records and the raw dump chunks, so the crash runs need only write. AtEveryCrash prepares the
 * target, feeds it the chunks, closes the writer if asked, and passes the result to the test's
 * check. The checks then look in the target directory, where the marker file and the media column
 * tell whether the table may count as complete.
 */
#include "Database/Core/Chunk.h"
#include "Database/Tables/DumpTestSupport.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace NmDatabase::NmDumpTest
{
namespace
{
const std::string Marker = CmDatabaseStorage::TemporaryMarkerFileName;

// A dump into a table of a second bank, cut at every change in every power-loss mode.
class TableDumpsCrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_source.table->CreateTableColumns({NmCommon::cistring_t(MediaName), NmCommon::cistring_t(SequenceName)});
        m_source.table->EnableSigning();
        m_source.table->EnableEncryption(SmEncryptionSettings{2, 64, "crash-password16"});
        m_source.table->WriteConfiguration();
        WriteMedia(*m_source.table, {0, 1, 2, 3, 4, 5});
        m_media = ColumnRecords(*m_source.table, MediaName);
        const auto handle = m_source.table->OpenDumpReader();
        CmChunk chunk;
        // The body is copied out with its explicit size, because the chunk is reused by the next
        // call and the bytes may contain zeros.
        while (m_source.table->GetNextChunk(handle, chunk))
            m_chunks.emplace_back(reinterpret_cast<const char*>(chunk.GetBuffer()), chunk.GetSize());
        m_source.table->CloseDumpReader(handle);
    }
    void AtEveryCrash(bool close, const std::function<void(bool returned)>& check)
    {
        // Faults and clock exist before the run and, as locals, are destroyed after it, so they
        // cover its whole lifetime.
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        NmTestSupport::CmCrashRun run(
            m_root.Path().string(), [&](const std::string&) { SmStoredTable prepared(1, Target()); },
            [&](NmTestSupport::CmCrashRun& self)
            {
                SmStoredTable target(1, Target());
                const auto handle = target.table->OpenDumpWriter();
                CmChunk chunk;
                for (const std::string& body : m_chunks)
                {
                    chunk.ReplaceBuffer(body.size());
                    std::copy(body.begin(), body.end(), chunk.GetBuffer());
                    target.table->PutNextChunk(handle, chunk);
                }
                if (close)
                    target.table->CloseDumpWriter(handle, true);
                // Comes after the last requested step, so a check that gets returned as true can
                // demand the final state: marked without a close, unmarked with one.
                self.Acknowledge("done");
            });
        NmTestSupport::AtEveryCrash(run, check);
    }
    std::string Target() const { return m_root / "table"; }
    bool Marked() const { return std::filesystem::exists(Target() + "/" + Marker); }

    NmTestSupport::CmScopedEnvironmentVariable m_passphrase{"QM_DATABASE_INTERNAL_PASSPHRASE",
                                                            "dump-passphrase-of-32-characters"};
    SmStoredTable m_source;
    std::vector<std::string> m_media;
    std::vector<std::string> m_chunks;
    NmTestSupport::CmTempDirectory m_root;
};
} // namespace

// Until the writer is closed the table is marked temporary, or still the old, empty one.
TEST_F(TableDumpsCrashTest, AnUnclosedDumpLeavesTheTableMarked)
{
    AtEveryCrash(false,
                 [&](bool returned)
                 {
                     const bool dumped = std::filesystem::exists(Target() + "/" + MediaName);
                     // Fails only for a media column without a marker. A target with neither
                     // passes, since the cut may come before the writer has changed anything.
                     EXPECT_TRUE(Marked() || !dumped);
                     if (returned)
                     {
                         EXPECT_TRUE(Marked());
                     }
                 });
}

// Without its marker the table is complete: it opens and reads every record of the source.
TEST_F(TableDumpsCrashTest, AClosedDumpIsCompleteOnceUnmarked)
{
    AtEveryCrash(true,
                 [&](bool returned)
                 {
                     if (returned)
                     {
                         EXPECT_FALSE(Marked());
                     }
                     if (Marked() || !std::filesystem::exists(Target() + "/" + MediaName))
                         return;
                     SmStoredTable reopened(1, Target());
                     // This bank object is new and has not received the password through a dump,
                     // so it must be given the source's before the encrypted media is read.
                     reopened.bank->SetPassword("crash-password16");
                     EXPECT_EQ(m_media, ColumnRecords(*reopened.table, MediaName));
                 });
}
} // namespace NmDatabase::NmDumpTest
