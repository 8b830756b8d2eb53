#pragma once

#include "Platform/ComputerName/ComputerNameFaults.h"
#include "Platform/Settings/InjectedRegistry.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace NmTestSupport
{
// A machine of the DNS domain `machineDomain` whose developer domains are `developerDomains`
// (QM_DEVELOPER_DOMAINS), and a registry with the media-processing settings key, whose values
// the test sets in process. Not for scopes in which other threads run while it is made or ended:
// it sets an environment variable.
class CmDeveloperRegistry
{
public:
    static constexpr const char* Key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harvane\\HarvaneMediaProcessing";

    explicit CmDeveloperRegistry(const std::string& machineDomain = "media.dev.example",
                                 const std::string& developerDomains = "media.dev.example")
        : m_domains("QM_DEVELOPER_DOMAINS", developerDomains)
    {
        NmPlatform::CmComputerNameFaults::InjectDnsDomain(machineDomain);
        Write({});
    }

    // Replaces the key's values: each "Name=dword:500", "Name=qword:500" or "Name=text:500";
    // negative numbers are kept in two's complement, as the registry keeps them.
    void Write(std::initializer_list<std::string> values)
    {
        NmPlatform::CmInjectedRegistry::Clear();
        NmPlatform::CmInjectedRegistry::InjectKey(Key);
        for (const std::string& value : values)
        {
            const size_t equals = value.find('=');
            const size_t colon = value.find(':', equals);
            ASSERT_NE(std::string::npos, colon) << value;
            const std::string name = value.substr(0, equals);
            const std::string kind = value.substr(equals + 1, colon - equals - 1);
            const std::string data = value.substr(colon + 1);
            if (kind == "dword")
                NmPlatform::CmInjectedRegistry::InjectDword(Key, name, static_cast<uint32_t>(std::stoll(data)));
            else if (kind == "qword")
                NmPlatform::CmInjectedRegistry::InjectQword(Key, name, static_cast<uint64_t>(std::stoll(data)));
            else if (kind == "text")
                NmPlatform::CmInjectedRegistry::InjectString(Key, name, data);
            else
                ADD_FAILURE() << "unknown value kind: " << value;
        }
    }

private:
    NmPlatform::CmComputerNameFaultScope m_names;
    NmPlatform::CmInjectedRegistryScope m_registry;
    CmScopedEnvironmentVariable m_domains;
};
} // namespace NmTestSupport
