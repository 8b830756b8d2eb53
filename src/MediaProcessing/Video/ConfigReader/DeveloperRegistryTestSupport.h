#pragma once

#include "Platform/ComputerName/ComputerNameFaults.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace NmTestSupport
{
// A machine of the DNS domain `machineDomain` whose developer domains are `developerDomains`
// (QM_DEVELOPER_DOMAINS), and a registry file with the media-processing settings key, whose
// values the test writes with testdata/registry/write-values.py. Not for scopes in which other
// threads run while it is made or ended: it sets environment variables.
class CmDeveloperRegistry
{
public:
    static constexpr const char* Key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harvane\\HarvaneMediaProcessing";

    explicit CmDeveloperRegistry(const std::string& machineDomain = "media.dev.example",
                                 const std::string& developerDomains = "media.dev.example")
        : m_file("QM_REGISTRY_FILE", m_directory / "machine.reg")
        , m_domains("QM_DEVELOPER_DOMAINS", developerDomains)
    {
        NmPlatform::CmComputerNameFaults::InjectDnsDomain(machineDomain);
        Write({});
    }

    // Replaces the key's values: each "Name=dword:500", "Name=qword:500" or "Name=text:500".
    void Write(std::initializer_list<std::string> values)
    {
        std::string command = "python3 " +
                              ShellQuoted((SourceDirectory() / "testdata/registry/write-values.py").string()) + " " +
                              ShellQuoted(m_directory / "machine.reg") + " " + ShellQuoted(Key);
        for (const std::string& value : values)
            command += " " + ShellQuoted(value);
        int status = -1;
        CommandOutput(command, &status);
        EXPECT_EQ(0, status) << command;
    }

private:
    CmTempDirectory m_directory;
    NmPlatform::CmComputerNameFaultScope m_names;
    CmScopedEnvironmentVariable m_file;
    CmScopedEnvironmentVariable m_domains;
};
} // namespace NmTestSupport
