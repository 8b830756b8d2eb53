#pragma once

#include "Database/Banks/StorageBankConfiguration.h"

#include "TestSupport/TempDirectory.h"

#include <fstream>
#include <iterator>
#include <string>

// The golden files of testdata/Database/BankConfiguration (make_configs.py) and one-line views
// of the records they read as.
namespace NmDatabase::NmBankConfigurationTest
{
inline std::string FixturePath(const std::string& name)
{
    return (NmTestSupport::SourceDirectory() / "testdata/Database/BankConfiguration" / name).string();
}

inline std::string Fixture(const std::string& name)
{
    std::ifstream input(FixturePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

inline std::string Describe(const SmStorageBankConfiguration& configuration)
{
    std::string passwords;
    for (const auto& [selector, value] : configuration.m_passwords)
        passwords += selector + "=" + value + ";";
    return "id " + configuration.m_id + " | " + configuration.m_description + " | " + passwords + " | enc " +
           std::to_string(configuration.m_passwordEncryption) + " fips " +
           std::to_string(configuration.m_tablePasswordsFipsState) + " run " +
           std::to_string(configuration.m_lastSuccessfulArchiveRun.GetTicks()) + " storage " +
           std::to_string(configuration.m_storageVersion) + " limits " + std::to_string(configuration.m_maximumSize) +
           "/" + std::to_string(configuration.m_maximumAge.GetTicks());
}

inline std::string Describe(const SmStorageBankConfigurationV11& configuration)
{
    return configuration.m_description + " | run " +
           std::to_string(configuration.m_lastSuccessfulArchiveRun.GetTicks()) + " selection " +
           std::to_string(configuration.m_passwordSelection) + " cookies " + configuration.m_cookieA + "/" +
           configuration.m_cookieB;
}
} // namespace NmDatabase::NmBankConfigurationTest
