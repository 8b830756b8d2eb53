/*
 * Checks the two lists of postponed work on a real directory: their exact bytes, the filter on
 * deletes, the retries on a file that won't open, and what remains after a failed or interrupted
 * write. The expected bytes are read by means other than the code under test. Failures are
 * injected per path and kind of call, and waiting runs on a simulated clock, so the retry times
 * can be checked exactly. The crash test repeats one write, stopping it at successive file
 * changes, and reads the result each time.
 */
#include "Database/Tables/PostponedWork.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/Command.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace NmDatabase
{
namespace
{
// A file that can't be opened gives an empty string rather than an error.
std::string ReadBytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

// The stream is a temporary, so the bytes are flushed and the file closed by the end of the
// statement, before a test reads it.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's bytes as python sees them, written as a python bytes literal.
std::string PythonBytes(const std::string& path)
{
    // Line feeds come out as a visible \n inside the literal, and print adds a real one at the
    // end, which is why the expected strings end with a quote and a line feed.
    return NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                        " -c 'import sys; print(repr(open(sys.argv[1], \"rb\").read()))' " +
                                        NmTestSupport::ShellQuoted(path));
}

class PostponedWorkTest : public ::testing::Test
{
protected:
    std::string Bank() const { return m_temp.Path().string(); }
    std::string Deletes() const { return Bank() + "/" + PostponedDeletesFileName; }
    std::string Repairs() const { return Bank() + "/" + PostponedRepairsFileName; }

    NmTestSupport::CmTempDirectory m_temp;
};

TEST_F(PostponedWorkTest, FilesHoldOneEntryPerLineAndReadBack)
{
    // Given in reverse order, but the set sorts them, so Cam1 comes first in the file. Below, "Cam
    // 3" precedes "Cam1" because a space sorts before a digit.
    WritePostponedDeletes(Bank(), {Bank() + "/Cam2", Bank() + "/Cam1"});
    WritePostponedRepairs(Bank(), {"Cam 3", "Cam1"});
    const std::string bank = Bank();
    EXPECT_EQ("b'" + bank + "/Cam1\\n" + bank + "/Cam2\\n'\n", PythonBytes(Deletes()));
    EXPECT_EQ("b'Cam 3\\nCam1\\n'\n", PythonBytes(Repairs()));
    // The entry already in the list must survive, since reading appends.
    std::list<std::string> deletes{"kept"};
    ReadPostponedDeletes(Bank(), deletes);
    EXPECT_EQ((std::list<std::string>{"kept", Bank() + "/Cam1", Bank() + "/Cam2"}), deletes);
    // The file stays for the shutdown to replace; no temporary is left beside it.
    EXPECT_TRUE(std::filesystem::exists(Deletes()));
    // One file for the deletes and one for the repairs; a leftover temporary would be a third.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(m_temp.Path()), {}));

    // Writing no entries must empty the file, or the repairs from above would be read again.
    WritePostponedRepairs(Bank(), {});
    EXPECT_EQ("b''\n", PythonBytes(Repairs()));
    std::list<std::string> repairs;
    ReadPostponedRepairs(Bank(), repairs);
    EXPECT_TRUE(repairs.empty());

    // Empty lines are skipped, a carriage return stays part of its entry, the last line may lack
    // its line feed.
    WriteBytes(Repairs(), "A\n\nB\r\n\n\nC");
    ReadPostponedRepairs(Bank(), repairs);
    EXPECT_EQ((std::list<std::string>{"A", "B\r", "C"}), repairs);
}

TEST_F(PostponedWorkTest, DeletesOutsideTheBankAreDropped)
{
    const std::string bank = Bank();
    const std::string parent = m_temp.Path().parent_path().string();
    // Three of these thirteen entries may pass. The others are the bank itself in several
    // spellings, paths that climb with "..", a sibling that merely starts with the bank's name,
    // places elsewhere and a relative name.
    std::string content;
    for (const std::string& entry :
         {bank + "/Cam1", bank, bank + "/", bank + "/..", bank + "/../other", bank + "/a/../../etc", bank + "x/Cam2",
          parent, std::string("/etc"), std::string("Cam3"), bank + "/./", bank + "/Cam..4", bank + "/Cam5/Sub"})
        content += entry + "\n";
    WriteBytes(Deletes(), content);
    std::list<std::string> deletes;
    // The bank is passed with a trailing separator that the entries' prefix lacks, so the
    // separator must be stripped before comparing.
    ReadPostponedDeletes(bank + "/", deletes);
    EXPECT_EQ((std::list<std::string>{bank + "/Cam1", bank + "/Cam..4", bank + "/Cam5/Sub"}), deletes);
}

TEST_F(PostponedWorkTest, LockedFileIsTriedSixTimes200MsApart)
{
    NmPlatform::CmFileFaultScope faults;
    // Sleeping moves this clock forward instead of blocking, so the test can measure waits without
    // spending them.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    std::list<std::string> repairs;
    // A missing file is no wait.
    int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
    ReadPostponedRepairs(Bank(), repairs);
    EXPECT_EQ(start, NmPlatform::CmClock::MonotonicNanoseconds());

    WriteBytes(Repairs(), "Cam1\n");
    struct Case
    {
        uint32_t failures;
        std::list<std::string> expected;
    };
    // With five failures the sixth open succeeds. With six or seven the reader gives up and the
    // list stays empty.
    for (const Case& c : {Case{5, {"Cam1"}}, Case{6, {}}, Case{7, {}}})
    {
        SCOPED_TRACE(c.failures);
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, Repairs(), EACCES, c.failures);
        start = NmPlatform::CmClock::MonotonicNanoseconds();
        // Reading appends, so an entry from the case before would otherwise remain.
        repairs.clear();
        ReadPostponedRepairs(Bank(), repairs);
        EXPECT_EQ(c.expected, repairs);
        // Five waits of 200 ms lie between six opens, 1000 ms in every case, because nothing is
        // waited for after the last open.
        EXPECT_EQ(int64_t{1000} * 1'000'000, NmPlatform::CmClock::MonotonicNanoseconds() - start);
        // Six opens in all, never a seventh.
        EXPECT_EQ(c.failures > 6 ? c.failures - 6 : 0u,
                  NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Open, Repairs()));
        NmPlatform::CmFileFaults::Clear();
    }
}

TEST_F(PostponedWorkTest, FailedWriteKeepsTheOldList)
{
    NmPlatform::CmFileFaultScope faults;
    WritePostponedRepairs(Bank(), {"Old"});
    // Has to match the name the storage code gives its temporary file. Otherwise the injected
    // failures would hit nothing and the new list would replace the old one.
    const std::string temporary = Bank() + "/." + PostponedRepairsFileName + ".tmp";
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Write, temporary, ENOSPC);
    WritePostponedRepairs(Bank(), {"New1", "New2"});
    EXPECT_EQ("Old\n", ReadBytes(Repairs()));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    // This time the content can be written and only the rename fails, the last moment at which the
    // old list is still in place.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Move, temporary, EACCES);
    WritePostponedRepairs(Bank(), {"New1", "New2"});
    EXPECT_EQ("Old\n", ReadBytes(Repairs()));
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(PostponedWorkTest, CrashWhileWritingLeavesTheOldListOrTheWholeNewOne)
{
    NmPlatform::CmFileFaultScope faults;
    const std::string root = Bank() + "/bank";
    // All entries lie below root, so the filter drops none and the number read back tells which
    // list was found.
    const std::string oldList = root + "/Old1\n" + root + "/Old2\n";
    const std::set<std::string> newEntries{root + "/New1", root + "/New2", root + "/New3"};
    const std::string newList = root + "/New1\n" + root + "/New2\n" + root + "/New3\n";
    // Both lists are written the same way; the deletes are read back through their filter.
    {
        const std::string path = root + "/" + PostponedDeletesFileName;
        NmTestSupport::CmCrashRun run(
            root,
            [&](const std::string& folder)
            {
                std::filesystem::create_directories(folder);
                WriteBytes(path, oldList);
            },
            [&](NmTestSupport::CmCrashRun&) { WritePostponedDeletes(root, newEntries); });
        const uint64_t changes = run.CountChanges();
        // Guards the loop below: with hardly any changes counted, there would be no crash points
        // worth testing.
        ASSERT_GT(changes, 2u);
        NmTestSupport::AtEveryCrash(run, changes, 3,
                                    [&](uint64_t point, NmPlatform::EmPowerLoss, const std::string&)
                                    {
                                        const std::string content = ReadBytes(path);
                                        // A point beyond the last change means the write ran to
                                        // its end, so only the new list will do. At earlier points
                                        // either list is right, but never a mixture or a part.
                                        if (point > changes)
                                            ASSERT_EQ(newList, content);
                                        else
                                            ASSERT_TRUE(content == oldList || content == newList) << content;
                                        std::list<std::string> read;
                                        ReadPostponedDeletes(root, read);
                                        // Three entries for the new list and two for the old one.
                                        ASSERT_EQ(content == newList ? 3u : 2u, read.size());
                                    });
    }
}
} // namespace
} // namespace NmDatabase
