/*
 * Tests the storage objects against a real temporary directory: path rules, the bank directory
 * check, accessibility, file replacement and the writing of the bank configuration. Refusals by
 * the file system are injected for one call and one path, so that a failing create, remove, open
 * or delete can be tested without changing permissions. Small logger and file space doubles count
 * what the storage reports. Faults are set through static calls and therefore have to be cleared
 * between the cases of a loop.
 */
#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageManager.h"
#include "Database/Banks/TableBankTestSupport.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/Logger.h"
#include "Database/Storage/DatabaseStorage.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using NmDatabase::CmDatabaseStorage;
using NmDatabase::NmTableBankTest::ReadText;
using NmDatabase::NmTableBankTest::WriteText;
using NmPlatform::EmFileCall;

constexpr uint32_t AccessDenied = 13;

// Adds up the lines of the four levels it overrides, so a test can demand silence or an exact
// number of attempts.
struct SmCountingLogger : NmDatabase::VoidLogger
{
    uint32_t lines = 0;
    void LogInfo(const std::string&) override { ++lines; }
    void LogWarning(const std::string&) override { ++lines; }
    void LogError(const std::string&) override { ++lines; }
    void LogFatal(const std::string&) override { ++lines; }
};

// Keeps claimed minus freed bytes. The balance is signed, so freeing more than was claimed shows
// as a negative number instead of wrapping around.
struct SmSpace : NmDatabase::IFileSpace
{
    int64_t net = 0;
    void AllocateFileSpace(uint64_t bytes, bool) override { net += static_cast<int64_t>(bytes); }
    void FreeFileSpace(uint64_t bytes) override { net -= static_cast<int64_t>(bytes); }
};

class StorageObjectsTest : public ::testing::Test
{
protected:
    NmTestSupport::CmTempDirectory m_temp;
    NmPlatform::CmFileFaultScope m_faults;
};

TEST_F(StorageObjectsTest, OnlyPathsFromTheRootAreAbsolute)
{
    NmDatabase::CmStorage storage;
    // Just a leading slash makes a path absolute. Drive letters, UNC shares and names with a
    // variable in front count as relative.
    const struct
    {
        const char* path;
        bool absolute;
    } cases[] = {
        {"/srv/banks/one", true},     {"/", true},
        {"data\\bank1", false},       {"data/bank1", false},
        {"\\\\server\\share", false}, {"%ROOT%\\bank", false},
        {"C:\\bank", false},          {"x", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.absolute, storage.IsAbsolutePath(NmFile::CmDirectory(test.path))) << test.path;
}

TEST_F(StorageObjectsTest, VerifyDirectoryAsBankOverPaths)
{
    std::filesystem::create_directory(m_temp / "existing");
    // `refused` is the one call that fails for the path. The rows with Open expect the result of
    // an undisturbed check, while refusing CreateDirectory or RemoveDirectory turns the answer for
    // a missing directory to false.
    const struct
    {
        std::string path;
        bool tryCreate;
        EmFileCall refused;
        bool expected;
    } cases[] = {
        {"data\\bank1", true, EmFileCall::Open, false},
        {"relative/missing", true, EmFileCall::Open, false},
        {m_temp / "existing", true, EmFileCall::Open, true},
        {m_temp / "existing", false, EmFileCall::Open, true},
        {m_temp / "missing", false, EmFileCall::Open, true},
        {m_temp / "missing", true, EmFileCall::Open, true},
        {m_temp / "missing", true, EmFileCall::CreateDirectory, false},
        {m_temp / "missing", true, EmFileCall::RemoveDirectory, false},
    };
    NmDatabase::CmStorageManager manager;
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.path + (test.tryCreate ? " trying" : "") + " refused " +
                     std::to_string(static_cast<int>(test.refused)));
        // A fault left from the row before would otherwise still apply to this one.
        NmPlatform::CmFileFaults::Clear();
        NmPlatform::CmFileFaults::Inject(test.refused, test.path, AccessDenied, 5);
        EXPECT_EQ(test.expected, manager.VerifyDirectoryAsBank(NmFile::CmDirectory(test.path), test.tryCreate));
        // When the removal is refused, the directory made for the trial stays on disk and the
        // check answers false. In the other rows a directory that was missing must be missing
        // again afterwards.
        const bool left = test.refused == EmFileCall::RemoveDirectory;
        EXPECT_EQ(test.path.find("existing") != std::string::npos || (left && test.path[0] == '/'),
                  std::filesystem::exists(test.path));
        // Takes away what the refused removal left, so that the next row finds the directory
        // missing. It does nothing when there is none.
        std::filesystem::remove(m_temp / "missing");
    }
    // On this platform a backslash is an ordinary character, so the relative path would have
    // become one oddly named directory in the working directory.
    EXPECT_FALSE(std::filesystem::exists("data\\bank1"));
}

TEST_F(StorageObjectsTest, DirectoryAccessibleWhenWritableOrListable)
{
    std::filesystem::create_directory(m_temp / "bank");
    const std::string bank = m_temp / "bank";
    const std::string probe = bank + "/" + CmDatabaseStorage::BankProbeFileName;
    // Writing the probe file or listing the directory is enough. Access is denied when both are
    // refused, as in the row "neither", or when the directory does not exist.
    const struct
    {
        const char* name;
        std::vector<std::pair<EmFileCall, std::string>> refused;
        std::string path;
        bool expected;
    } cases[] = {
        {"writable", {}, bank, true},
        {"probe refused, listing works", {{EmFileCall::Open, probe}}, bank, true},
        {"probe not deleted", {{EmFileCall::Delete, probe}}, bank, true},
        {"neither", {{EmFileCall::Open, probe}, {EmFileCall::OpenDirectory, bank}}, bank, false},
        {"missing", {}, m_temp / "missing", false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        NmPlatform::CmFileFaults::Clear();
        for (const auto& [call, path] : test.refused)
            NmPlatform::CmFileFaults::Inject(call, path, AccessDenied, 5);
        EXPECT_EQ(test.expected, CmDatabaseStorage::IsDirectoryAccessible(NmFile::CmDirectory(test.path)));
        // Asking about a missing directory must not create it.
        EXPECT_FALSE(std::filesystem::exists(m_temp / "missing"));
        // The row that refuses the deletion can leave the probe file behind, which would disturb
        // the rows after it.
        std::filesystem::remove(probe);
    }
}

TEST_F(StorageObjectsTest, ReplaceFileWithAndWithoutTarget)
{
    NmDatabase::RootStorage storage(false, true, nullptr);
    const NmFile::CmDirectory directory(m_temp.Path().string());
    WriteText(m_temp / "cache.xml", "new");
    // No target exists yet, so this is a plain move: the content appears under the new name and
    // the source is gone.
    storage.ReplaceFile(directory, "cache.xml", "cache.xml,corrupt");
    EXPECT_EQ("new", ReadText(m_temp / "cache.xml,corrupt"));
    EXPECT_FALSE(std::filesystem::exists(m_temp / "cache.xml"));

    // The second round finds the target of the first and must put the newer content in its place.
    WriteText(m_temp / "cache.xml", "newer");
    storage.ReplaceFile(directory, "cache.xml", "cache.xml,corrupt");
    EXPECT_EQ("newer", ReadText(m_temp / "cache.xml,corrupt"));

    // A rename alone cannot put a file where a directory stands, least of all one with content, so
    // the whole tree has to make way.
    std::filesystem::create_directories(m_temp / "target/inner");
    WriteText(m_temp / "cache.xml", "over a directory");
    storage.ReplaceFile(directory, "cache.xml", "target");
    EXPECT_EQ("over a directory", ReadText(m_temp / "target"));
}

TEST_F(StorageObjectsTest, HasFoldersOnlyForSubdirectories)
{
    NmDatabase::RootStorage storage(false, true, nullptr);
    // A file in the directory does not count as a folder.
    WriteText(m_temp / "config.xml", "x");
    EXPECT_FALSE(storage.HasFolders(NmFile::CmDirectory(m_temp.Path().string())));
    std::filesystem::create_directory(m_temp / "table");
    EXPECT_TRUE(storage.HasFolders(NmFile::CmDirectory(m_temp.Path().string())));
}

TEST_F(StorageObjectsTest, ReadOnlyStorageWritesAndLogsNothing)
{
    SmCountingLogger logger;
    SmSpace space;
    NmDatabase::SmStorageBankConfiguration configuration;
    configuration.m_id = "bank one";
    NmDatabase::CmStorageManager manager;
    const NmFile::CmDirectory directory(m_temp.Path().string());

    // The second argument is `readOnly`. Such a storage must skip the write without an error, a
    // log line or a claim of space.
    manager.CreateRootStorage(false, true, &logger)->WriteStorageConfiguration(directory, "", space, configuration);
    EXPECT_TRUE(std::filesystem::is_empty(m_temp.Path()));
    EXPECT_EQ(0u, logger.lines);
    EXPECT_EQ(0, space.net);

    const auto writable = manager.CreateRootStorage(false, false, &logger);
    writable->WriteStorageConfiguration(directory, "", space, configuration);
    const std::string file = m_temp / NmDatabase::BankConfigurationHelper::ConfigurationFileName;
    // The space claimed has to equal the size of the finished file, so a temporary file must not
    // remain in the balance.
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(file)), space.net);
    int status = -1;
    NmTestSupport::CommandOutput("xmllint --noout " + NmTestSupport::ShellQuoted(file) + " 2>&1", &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(0u, logger.lines);
}

TEST_F(StorageObjectsTest, FailedConfigurationWritesAreRetriedWithLogging)
{
    // Sleeping advances the simulated clock, so the waits between attempts cost the test no real
    // time.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    SmCountingLogger logger;
    SmSpace space;
    NmDatabase::RootStorage storage(false, true, &logger);
    // The first configuration goes through a hidden twin; the replacement of an existing one
    // through "config.xml.tmp".
    storage.WriteStorageConfiguration(NmFile::CmDirectory(m_temp.Path().string()), "", space,
                                      NmDatabase::SmStorageBankConfiguration());
    // The first write must log nothing; the count at the end then belongs to the second write
    // alone.
    ASSERT_EQ(0u, logger.lines);
    const std::string temporary = m_temp / NmDatabase::BankConfigurationHelper::TemporaryFileName;
    NmPlatform::CmFileFaults::Inject(EmFileCall::Open, temporary, AccessDenied, 100);
    EXPECT_THROW(storage.WriteStorageConfiguration(NmFile::CmDirectory(m_temp.Path().string()), "", space,
                                                   NmDatabase::SmStorageBankConfiguration()),
                 NmError::CmError);
    // Each failed attempt logs one line, so the number of lines is the number of attempts.
    EXPECT_EQ(CmDatabaseStorage::RetryAttempts, logger.lines);
}
} // namespace
