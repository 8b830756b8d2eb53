#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The settings the library takes from its environment. Each is listed once, in the table that
// GetSettingDescriptions returns, and read only through GetSetting, so nothing reads a variable
// that the table (and with it the README) does not list. Values are read on every call, never
// kept, so a change made while the process runs is seen by the next read. Reads may run on any
// thread; changing the environment while other threads read it is as unsafe as for getenv.
namespace NmPlatform
{
enum class EmSetting : uint32_t
{
    CertificateStoreMachine,
    CertificateStoreUser,
    Home,
    TrustedCaFile,
    DebugOutput,
    TimeZone,
    ZoneDirectory,
    RegistryFile,
    DeveloperDomains,
    DatabaseInternalPassphrase,
    DatabaseDefaultMasterPassword,
    DisplayOutput,
};

struct SmSettingDescription
{
    EmSetting setting;
    const char* name;        // the environment variable
    const char* meaning;     // what it sets, for a person
    const char* defaultText; // what applies while it is unset, for a person
};

// Every setting, in the order of EmSetting.
std::span<const SmSettingDescription> GetSettingDescriptions();

// The setting's text now; nullopt while the variable is unset. A variable set to nothing is an
// empty text, which some readers take apart from an unset one.
std::optional<std::string> GetSetting(EmSetting setting);

// Whether the setting's text now is `value` (nullopt: unset), without copying it: the cheap way
// for a reader that keeps what it made of a setting to notice a change.
bool SettingEquals(EmSetting setting, const std::optional<std::string>& value);
} // namespace NmPlatform
