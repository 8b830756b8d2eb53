/*
 * Runs a CacheController on a real temporary directory and checks what decides whether a restart
 * trusts the cache: the out-of-date flag and the bytes left on disk. The first group of tests
 * injects failing deletions and directory syncs, and reads the number of faults still pending to
 * tell whether a call reached the disk. The crash tests pass a preparation, a workload and a check
 * to AtEveryCrash, which cuts the workload by a simulated power loss and checks what remains. A
 * workload acknowledges a step after it returned, and the checks use that to know what must have
 * survived.
 */
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/CacheController.h"
#include "Database/Banks/CacheFileWriter.h"
#include "Database/Banks/StorageSyncKey.h"
#include "Database/BankDocuments/BankDocumentsTestSupport.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using NmDatabase::CacheController;
using NmDatabase::NmBankCacheTest::CmRecordingSink;

namespace
{
// A missing file reads as an empty string, just like an empty one, so a caller that must tell them
// apart has to test for existence as well.
std::string ReadText(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// The tables a load would take from the cache file; -1 when the reader refuses it, so that the
// load reads the bank's tables elsewhere (an accepted file of no tables would hide them all).
int TablesALoadTrusts(const std::string& path)
{
    int tables = 0;
    try
    {
        NmDatabase::XML::CmXmlCacheConfigHandler::ReadStorageBankCacheFile(
            NmFile::CmFile(path), [&](NmDatabase::BankConfigurationVersion, const std::string&) { ++tables; });
    }
    catch (const NmError::CmError&)
    {
        // Tables counted before the reader threw are dropped: a file that breaks off after one
        // table gives -1, not 1.
        return -1;
    }
    return tables;
}

class CacheControllerTest : public ::testing::Test
{
protected:
    bool HasFile() const { return std::filesystem::exists(m_file); }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call looks at it. Earlier contents are replaced.
    void WriteFile(const std::string& text) const { std::ofstream(m_file, std::ios::binary) << text; }

    NmPlatform::CmFileFaultScope m_faults;
    // Sleeping moves this clock on instead of waiting, so waits between attempts cost no real
    // time.
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_file = m_temp / "cache.xml";
    CmRecordingSink m_log;
    // Declared last because it is built from the directory's path and keeps a pointer to the log:
    // both exist before it and are destroyed after it.
    CacheController m_controller{NmFile::CmDirectory(m_temp.Path().string()), &m_log};
};
} // namespace

// The writer is expected to run when the bank is writable and either the flag is set or the file
// is missing. "current without file" runs with the flag at false, while "out of date, read-only"
// does not run with the flag at true.
TEST_F(CacheControllerTest, WritesOnlyWhenOutOfDateOrMissing)
{
    const struct
    {
        const char* name;
        bool invalid;
        bool file;
        bool writable;
        bool writerFails;
        bool runs;
    } cases[] = {
        {"current with file", false, true, true, false, false},
        {"current without file", false, false, true, false, true},
        {"out of date", true, true, true, false, true},
        {"out of date, read-only", true, true, false, false, false},
        {"writer fails", true, false, true, true, true},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The cases share one controller and one directory, so each sets up both the file and the
        // flag anew. Removing a file that does not exist is no error here.
        std::filesystem::remove(m_file);
        if (test.file)
            WriteFile("old");
        m_controller.SetInvalid(test.invalid);
        bool ran = false;
        m_controller.WriteCacheIfNeeded(test.writable,
                                        [&]
                                        {
                                            // Set before the throw, so that a failing writer still
                                            // counts as having run.
                                            ran = true;
                                            if (test.writerFails)
                                                throw NmError::CmError("W::Write", "disk full");
                                        });
        EXPECT_EQ(test.runs, ran);
        // Holds for the read-only case and the failing writer too, although neither wrote
        // anything: the flag alone does not prove that a good file exists.
        EXPECT_FALSE(m_controller.IsInvalid());
    }
}

// Follows the flag through its transitions: a deletion belongs to the change from current to out
// of date, not to every call that asks for one.
TEST_F(CacheControllerTest, InvalidateDeletesOncePerChange)
{
    WriteFile("cache");
    EXPECT_FALSE(m_controller.SetInvalid(false));
    // Sets the flag without asking for the deletion, so the file stays.
    m_controller.Invalidate(false);
    EXPECT_TRUE(m_controller.IsInvalid());
    EXPECT_TRUE(HasFile());

    // Counts the cache as current again; without this the next call would find the flag already
    // set and leave the file alone.
    m_controller.SetInvalid(false);
    m_controller.Invalidate(true);
    EXPECT_TRUE(m_controller.IsInvalid());
    EXPECT_FALSE(HasFile());
    // Already out of date: a file written meanwhile is not this controller's to delete.
    WriteFile("other");
    m_controller.Invalidate(true);
    EXPECT_TRUE(HasFile());
    // The returned previous value shows that the repeated call left the flag set.
    EXPECT_TRUE(m_controller.SetInvalid(false));
}

TEST_F(CacheControllerTest, AFailedDeletionIsLoggedAndTriedAgain)
{
    WriteFile("stale");
    // Every retry of the first change fails.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Delete, m_file, EACCES, 5);
    // The five injected failures are used up within this one call, which returns normally: the
    // failure shows in the log and in the file that is still there.
    m_controller.Invalidate(true);
    EXPECT_TRUE(m_controller.IsInvalid());
    EXPECT_TRUE(HasFile());
    bool logged = false;
    for (const std::string& line : m_log.Lines())
        logged = logged || line.find("tried again at the next change") != std::string::npos;
    EXPECT_TRUE(logged);

    // The flag is already set, so only the remembered failure makes this call delete. With no
    // deletion pending it would leave the file, as in the test above.
    m_controller.Invalidate(true);
    EXPECT_FALSE(HasFile());

    // A sync that fails counts as a failed deletion too.
    m_controller.SetInvalid(false);
    WriteFile("stale");
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, m_temp.Path().string(), EIO);
    m_controller.Invalidate(true);
    // Nothing pending means that the call did reach the directory sync and met the fault there.
    EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::SyncDirectory, m_temp.Path().string()));
    // Makes the retry visible: the file is put back, and its absence after the next call shows
    // that the failed sync alone kept the deletion pending.
    WriteFile("stale again");
    m_controller.Invalidate(true);
    EXPECT_FALSE(HasFile());
}

// The retry after a failed sync finds the file gone and must still make its removal durable.
TEST_F(CacheControllerTest, ARetryAfterAFailedSyncSyncsAgain)
{
    const std::string directory = m_temp.Path().string();
    WriteFile("stale");
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, directory, EIO);
    m_controller.Invalidate(true);
    EXPECT_FALSE(HasFile());
    // A second fault serves as a probe. The file is already gone, so the fault can only be used up
    // if the retry syncs the directory without having a file to delete.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, directory, EIO);
    m_controller.Invalidate(true);
    EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::SyncDirectory, directory));
    // Still pending after the second failure; the third call syncs and settles it.
    m_controller.Invalidate(true);
    // The same probe the other way round: the deletion is settled now, so the fourth call must not
    // sync, and the fault stays pending with a count of 1.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, directory, EIO);
    m_controller.Invalidate(true);
    EXPECT_EQ(1u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::SyncDirectory, directory));
}

TEST_F(CacheControllerTest, AFailedDeletionStillLetsTheCacheBeRewritten)
{
    WriteFile("stale");
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Delete, m_file, EACCES, 5);
    m_controller.Invalidate(true);
    bool ran = false;
    // The old file is still there, so the writer runs because of the flag and not because of a
    // missing file.
    m_controller.WriteCacheIfNeeded(true, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A writer that fails after a failed deletion leaves no stale cache counted as current.
TEST_F(CacheControllerTest, AFailedDeletionAndAFailedRewriteLeaveNothingToTrust)
{
    using namespace NmDatabase::NmBankDocumentsTest;
    std::list<NmDatabase::CacheFileWriter::table_source_t> tables = {[] { return FullTable(); }};
    NmDatabase::CacheFileWriter::WriteCacheFile(NmCommon::cistring_t("B"), m_temp.Path().string(), m_log, tables);
    // Shows that the file could be loaded before the change; otherwise the -1 at the end would
    // prove nothing.
    ASSERT_EQ(1, TablesALoadTrusts(m_file));
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Delete, m_file, EACCES, 5);
    m_controller.Invalidate(true);
    m_controller.WriteCacheIfNeeded(true, [] { throw NmError::CmError("W::Write", "disk full"); });
    // Flag and file together now look like a current cache, so a later load is kept from the stale
    // table only by contents that the reader refuses.
    EXPECT_FALSE(m_controller.IsInvalid());
    EXPECT_TRUE(HasFile());
    EXPECT_EQ(-1, TablesALoadTrusts(m_file));
}

// No change goes on while another thread's deletion of the file is still under way.
TEST_F(CacheControllerTest, EveryConcurrentChangeReturnsAfterTheDeletion)
{
    // One of the eight threads makes the change and the others may find the flag already set. If
    // those returned at once, they could still see the file while it is being deleted. The outcome
    // depends on timing, hence the repeated rounds.
    for (int round = 0; round < 20; ++round)
    {
        WriteFile("cache");
        // Needed in each round: the round before left the flag set, and then no thread would
        // delete the new file.
        m_controller.SetInvalid(false);
        std::atomic<int> sawFile{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back(
                [&]
                {
                    m_controller.Invalidate(true);
                    if (HasFile())
                        ++sawFile;
                });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, sawFile.load());
        EXPECT_TRUE(m_controller.IsInvalid());
    }
}

namespace
{
// What a restart finds in the bank directory.
struct SmFound
{
    // Kept beside the text because a missing and an empty cache file both give an empty text.
    bool cache = false;
    std::string cacheText;
    std::string syncKey;
};

class CacheCrashTest : public ::testing::Test
{
protected:
    using workload_t = std::function<void(NmTestSupport::CmCrashRun& run, CacheController& controller)>;
    using check_t = std::function<void(const SmFound& found, const NmTestSupport::CmCrashRun& run)>;

    // Looks at the directory itself and asks no controller, since the flag lives in memory and
    // does not outlast the process.
    SmFound Find() const
    {
        SmFound found;
        found.cache = std::filesystem::exists(m_bank + "/cache.xml");
        found.cacheText = ReadText(m_bank + "/cache.xml");
        found.syncKey = NmDatabase::CmStorageSyncKey::Read(NmFile::CmDirectory(m_bank));
        return found;
    }
    // Writes two tables through the real writer, so a load that accepts the file counts 2.
    void WriteCache(const std::string& bank)
    {
        using namespace NmDatabase::NmBankDocumentsTest;
        std::list<NmDatabase::CacheFileWriter::table_source_t> tables = {[] { return FullTable(); },
                                                                         [] { return UnnamedTable(); }};
        NmDatabase::CacheFileWriter::WriteCacheFile(NmCommon::cistring_t("B"), bank, m_sink, tables);
    }
    // Builds the bank with `prepare`, runs `workload` on a new controller and calls `check` after
    // each cut. The changes are counted beforehand, as they give the range of points to cut at; a
    // workload without changes fails, because no check would ever run.
    void AtEveryCrash(const std::function<void(const std::string&)>& prepare, const workload_t& workload,
                      const check_t& check)
    {
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        NmTestSupport::CmCrashRun run(
            m_root.Path().string(),
            [&](const std::string&)
            {
                std::filesystem::create_directories(m_bank);
                prepare(m_bank);
            },
            [&](NmTestSupport::CmCrashRun& self)
            {
                // A new controller for each run, as after a process start: its flag begins at
                // false and no deletion is pending.
                CacheController controller(NmFile::CmDirectory(m_bank), &m_sink);
                workload(self, controller);
            });
        const uint64_t changes = run.CountChanges();
        ASSERT_GT(changes, 0u);
        NmTestSupport::AtEveryCrash(run, changes, 3,
                                    [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&) { check(Find(), run); });
    }

    NmTestSupport::CmTempDirectory m_root;
    std::string m_bank = m_root / "bank";
    CmRecordingSink m_sink;
};

// A change of the bank's tables that follows the invalidation, acknowledged once it is durable.
void TableChange(NmTestSupport::CmCrashRun& run, const std::string& bank, const std::string& what)
{
    NmDatabase::CmDatabaseStorage::WriteFile(NmFile::CmFile(bank, "table.dat"), what);
    // Comes after the write returned, so an acknowledged change implies that the invalidation
    // before it returned too.
    run.Acknowledge(what);
}

// False means that the cut came before the workload got that far, and the checks must then allow
// for the earlier state.
bool Acknowledged(const NmTestSupport::CmCrashRun& run, const std::string& what)
{
    for (const std::string& done : run.Acknowledged())
        if (done == what)
            return true;
    return false;
}
} // namespace

TEST_F(CacheCrashTest, TheFirstChangeAfterALoadLeavesNoStaleCache)
{
    AtEveryCrash([&](const std::string& bank) { WriteCache(bank); },
                 [&](NmTestSupport::CmCrashRun& run, CacheController& controller)
                 {
                     // Stands for a finished load: the cache counts as current, so the following
                     // call is a real change and deletes the file.
                     controller.SetInvalid(false);
                     controller.Invalidate(true);
                     TableChange(run, m_bank, "change");
                 },
                 [](const SmFound& found, const NmTestSupport::CmCrashRun& run)
                 {
                     // Before the acknowledgement the file may be there or not, depending on the
                     // cut, so nothing is expected of it.
                     if (Acknowledged(run, "change"))
                     {
                         EXPECT_FALSE(found.cache);
                     }
                 });
}

// The deletion fails for good (a bank directory that refuses it): the stale file must not be
// loadable once the change is acknowledged, whenever the process dies.
TEST_F(CacheCrashTest, AFailedDeletionLeavesNoCacheALoadTrusts)
{
    AtEveryCrash(
        [&](const std::string& bank)
        {
            WriteCache(bank);
            ASSERT_EQ(2, TablesALoadTrusts(bank + "/cache.xml"));
        },
        [&](NmTestSupport::CmCrashRun& run, CacheController& controller)
        {
            // Five failures outlast one call in the tests above; a hundred keep the deletion
            // failing for the whole workload.
            NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Delete, m_bank + "/cache.xml", EACCES, 100);
            controller.SetInvalid(false);
            controller.Invalidate(true);
            TableChange(run, m_bank, "change");
        },
        [&](const SmFound&, const NmTestSupport::CmCrashRun& run)
        {
            if (Acknowledged(run, "change"))
            {
                EXPECT_EQ(-1, TablesALoadTrusts(m_bank + "/cache.xml"));
            }
        });
}

TEST_F(CacheCrashTest, AWrittenCacheIsWholeOnceAcknowledged)
{
    std::string written;
    AtEveryCrash(
        [&](const std::string& bank)
        {
            WriteCache(bank);
            // The whole file as the writer leaves it, kept for comparison with what a cut leaves.
            // This relies on equal tables giving equal bytes.
            written = ReadText(bank + "/cache.xml");
            // The bank changed since: no file.
            std::filesystem::remove(bank + "/cache.xml");
        },
        [&](NmTestSupport::CmCrashRun& run, CacheController& controller)
        {
            controller.SetInvalid(true);
            controller.WriteCacheIfNeeded(true, [&] { WriteCache(m_bank); });
            // The write made the cache current again, so this call deletes the file just written,
            // before the table changes.
            controller.Invalidate(true);
            TableChange(run, m_bank, "changed");
        },
        [&](const SmFound& found, const NmTestSupport::CmCrashRun& run)
        {
            if (Acknowledged(run, "changed"))
            {
                EXPECT_FALSE(found.cache);
            }
            else if (found.cache)
            {
                // The cut may come before, during or after the write, but a file that is found
                // must be complete: a shortened or empty one differs from the kept text.
                EXPECT_EQ(written, found.cacheText);
            }
        });
}

TEST_F(CacheCrashTest, ASyncKeyIsOldOrNew)
{
    AtEveryCrash([](const std::string& bank) { NmDatabase::CmStorageSyncKey::Write(NmFile::CmDirectory(bank), "old"); },
                 [&](NmTestSupport::CmCrashRun& run, CacheController&)
                 {
                     NmDatabase::CmStorageSyncKey::Write(NmFile::CmDirectory(m_bank), "new-key");
                     run.Acknowledge("key");
                 },
                 [](const SmFound& found, const NmTestSupport::CmCrashRun& run)
                 {
                     // The key is acknowledged after Write returned, so from then on a restart
                     // must no longer read "old".
                     if (Acknowledged(run, "key"))
                     {
                         EXPECT_EQ("new-key", found.syncKey);
                     }
                 });
}
