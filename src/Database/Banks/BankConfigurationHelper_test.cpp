#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/Banks/StorageConfigurationSerializer.h"

#include "Primitives/Common/Error.h"
#include "Primitives/File/FileError.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using NmDatabase::BankConfigurationHelper;
using NmDatabase::SmStorageBankConfiguration;
using NmDatabase::SmVersionedStorageBankConfiguration;
using NmDatabase::XML::StorageConfigurationSerializer;

namespace
{
class CmSpaceAccount : public NmDatabase::IFileSpace
{
public:
    void AllocateFileSpace(uint64_t bytes, bool) override { m_net += static_cast<int64_t>(bytes); }
    void FreeFileSpace(uint64_t bytes) override { m_net -= static_cast<int64_t>(bytes); }

    int64_t m_net = 0;
};

std::string Configuration(const std::string& id)
{
    SmStorageBankConfiguration configuration;
    configuration.m_id = id;
    configuration.m_passwords = {{"0", std::string(300, 'p')}};
    return StorageConfigurationSerializer::GetStorageConfigurationXml(configuration);
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

// The bank's id as a restart reads it: the file the helper chooses, through the reader.
std::string IdAtRestart(const std::string& folder)
{
    const NmFile::CmDirectory directory(folder);
    SmVersionedStorageBankConfiguration read;
    StorageConfigurationSerializer::ReadVersionedStorageConfiguration(
        NmFile::CmFile(folder, BankConfigurationHelper::GetConfigurationFileName(directory)), read);
    return read.m_configuration.m_id;
}

using write_t = std::function<void(const NmFile::CmDirectory&, NmDatabase::IFileSpace&, const std::string&)>;

class BankConfigurationHelperTest : public ::testing::Test
{
protected:
    // Every crash point of the write, every way a power loss treats what was not synced.
    void CheckCrashes(const write_t& write, const std::function<std::string(const std::string&)>& readId,
                      const std::function<void(const std::string&)>& prepareExtra)
    {
        NmPlatform::CmFileFaultScope faults;
        // A crashed write's retries pass at once.
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        const std::string root = m_temp / "bank";
        NmTestSupport::CmCrashRun run(
            root,
            [&](const std::string& folder)
            {
                std::filesystem::create_directories(folder);
                WriteText(folder + "/config.xml", Configuration("old"));
                prepareExtra(folder);
            },
            [&](NmTestSupport::CmCrashRun& self)
            {
                CmSpaceAccount space;
                write(NmFile::CmDirectory(root), space, Configuration("new"));
                self.Acknowledge("written");
            });
        NmTestSupport::AtEveryCrash(run,
                                    [&](bool returned)
                                    {
                                        std::string id;
                                        try
                                        {
                                            id = readId(root);
                                        }
                                        catch (const NmError::CmError& error)
                                        {
                                            FAIL() << error.GetDescription();
                                        }
                                        if (returned)
                                            ASSERT_EQ("new", id);
                                        else
                                            ASSERT_TRUE(id == "old" || id == "new") << id;
                                    });
    }

    NmTestSupport::CmTempDirectory m_temp;
    std::string m_folder = m_temp.Path().string();
    NmFile::CmDirectory m_directory{m_folder};
};
} // namespace

TEST_F(BankConfigurationHelperTest, ChoosesTheTemporaryFileOnlyWhileTheMainOneIsBroken)
{
    struct SmCase
    {
        const char* main;
        const char* temporary;
        const char* expected;
    };
    const SmCase cases[] = {
        {"<bank/>", nullptr, "config.xml"},   {"<ban", nullptr, "config.xml"},
        {"<bank/>", "<bank/>", "config.xml"}, {"<ban", "<bank/>", "config.xml.tmp"},
        {"", "<bank/>", "config.xml.tmp"},    {nullptr, "<bank/>", "config.xml.tmp"},
        {nullptr, nullptr, nullptr},
    };
    for (const SmCase& c : cases)
    {
        std::filesystem::remove(m_temp / "config.xml");
        std::filesystem::remove(m_temp / "config.xml.tmp");
        if (c.main != nullptr)
            WriteText(m_temp / "config.xml", c.main);
        if (c.temporary != nullptr)
            WriteText(m_temp / "config.xml.tmp", c.temporary);
        const std::string trace = std::string(c.main ? c.main : "-") + " / " + (c.temporary ? c.temporary : "-");
        if (c.expected != nullptr)
        {
            EXPECT_EQ(c.expected, BankConfigurationHelper::GetConfigurationFileName(m_directory)) << trace;
            continue;
        }
        try
        {
            BankConfigurationHelper::GetConfigurationFileName(m_directory);
            ADD_FAILURE() << trace;
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ("Unable to find bank config file", error.GetMessage());
        }
    }
}

TEST_F(BankConfigurationHelperTest, WritesChargeTheSpaceAccountTheNetChange)
{
    const std::string oldText = Configuration("old");
    const std::string newText = Configuration("a longer id");
    for (const bool temporary : {false, true})
    {
        WriteText(m_temp / "config.xml", oldText);
        CmSpaceAccount space;
        if (temporary)
            BankConfigurationHelper::WriteConfigurationWithTempWrite(false, m_directory, "", space, newText);
        else
            BankConfigurationHelper::WriteConfiguration(false, m_directory, "", space, newText);
        EXPECT_EQ(newText, ReadText(m_temp / "config.xml")) << temporary;
        EXPECT_EQ(static_cast<int64_t>(newText.size() - oldText.size()), space.m_net) << temporary;
        // Nothing is left beside the file.
        EXPECT_EQ(
            1, std::distance(std::filesystem::directory_iterator(m_temp.Path()), std::filesystem::directory_iterator()))
            << temporary;
    }
    // The display name's file is charged as well.
    CmSpaceAccount named;
    BankConfigurationHelper::WriteConfigurationWithTempWrite(true, m_directory, "Bank one", named, newText);
    ASSERT_TRUE(std::filesystem::exists(m_temp / "desktop.ini"));
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(m_temp / "desktop.ini")), named.m_net);
}

TEST_F(BankConfigurationHelperTest, LeftoverTemporaryFileIsPromotedByTheNextWrite)
{
    const std::string leftover = Configuration("leftover");
    WriteText(m_temp / "config.xml", "<ban");
    WriteText(m_temp / "config.xml.tmp", leftover);
    EXPECT_EQ("config.xml.tmp", BankConfigurationHelper::GetConfigurationFileName(m_directory));
    CmSpaceAccount space;
    const std::string newText = Configuration("new");
    BankConfigurationHelper::WriteConfigurationWithTempWrite(false, m_directory, "", space, newText);
    EXPECT_EQ(newText, ReadText(m_temp / "config.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_temp / "config.xml.tmp"));
    // The promoted file was charged, then replaced.
    EXPECT_EQ(static_cast<int64_t>(newText.size()), space.m_net);
}

TEST_F(BankConfigurationHelperTest, FailedWriteIsTheConfigurationFileError)
{
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    const NmFile::CmDirectory missing(m_temp / "missing");
    CmSpaceAccount space;
    for (const bool temporary : {false, true})
        try
        {
            if (temporary)
                BankConfigurationHelper::WriteConfigurationWithTempWrite(false, missing, "", space, "<bank/>");
            else
                BankConfigurationHelper::WriteConfiguration(false, missing, "", space, "<bank/>");
            ADD_FAILURE() << temporary;
        }
        catch (const NmFile::CmFileError& error)
        {
            EXPECT_EQ("Error writing configuration file 'config.xml' of bank!", error.GetMessage());
            EXPECT_EQ(14u, error.GetErrorCode());
            EXPECT_NE(nullptr, error.GetInnerError());
        }
    EXPECT_EQ(0, space.m_net);
}

TEST_F(BankConfigurationHelperTest, TemporaryWriteSurvivesEveryCrash)
{
    const auto write = [](const NmFile::CmDirectory& directory, NmDatabase::IFileSpace& space, const std::string& text)
    { BankConfigurationHelper::WriteConfigurationWithTempWrite(false, directory, "", space, text); };
    CheckCrashes(write, IdAtRestart, [](const std::string&) {});
    // A leftover temporary from a write that crashed earlier is settled on the way.
    CheckCrashes(write, IdAtRestart,
                 [](const std::string& folder) { WriteText(folder + "/config.xml.tmp", Configuration("old")); });
}

TEST_F(BankConfigurationHelperTest, InPlaceWriteSurvivesEveryCrash)
{
    CheckCrashes([](const NmFile::CmDirectory& directory, NmDatabase::IFileSpace& space, const std::string& text)
                 { BankConfigurationHelper::WriteConfiguration(false, directory, "", space, text); },
                 [](const std::string& folder)
                 {
                     SmVersionedStorageBankConfiguration read;
                     StorageConfigurationSerializer::ReadVersionedStorageConfiguration(
                         NmFile::CmFile(folder, "config.xml"), read);
                     return read.m_configuration.m_id;
                 },
                 [](const std::string&) {});
}
