/*
 * Holds the table of environment variables and answers reads through it. A caller names a setting
 * by its EmSetting, whose number is the row's index, so the enum and the table must keep the same
 * order. GetSetting and SettingEquals both go through Read, which asks getenv each time; its null
 * pointer means unset and is kept apart from an empty text.
 */
#include "Platform/Settings/Settings.h"

#include <cstdlib>

namespace NmPlatform
{
namespace
{
// Settings_test compares the names, meanings and default texts with the table in README.md, so a
// change to a row has to be made there too.
constexpr SmSettingDescription g_settings[] = {
    {EmSetting::CertificateStoreMachine, "QM_CERTIFICATE_STORE_MACHINE",
     "folder of the machine's certificate stores (one folder of PEM certificate and key files per store)",
     "/etc/quelmark/certificates"},
    {EmSetting::CertificateStoreUser, "QM_CERTIFICATE_STORE_USER", "folder of the user's certificate stores",
     "~/.quelmark/certificates"},
    {EmSetting::Home, "HOME", "the user's home folder, under which the user's certificate stores lie by default",
     "none: the user's stores are then .quelmark/certificates in the working folder"},
    {EmSetting::TrustedCaFile, "QM_TRUSTED_CA_FILE",
     "a PEM file of further trusted roots for TLS peers, beside the system's", "none"},
    {EmSetting::DebugOutput, "QM_DEBUG_OUTPUT",
     "any value but empty or 0 sends the diagnostic lines (sockets, message pumps) to standard error", "silent"},
    {EmSetting::TimeZone, "TZ", "the local time zone (IANA name), as for every program", "the system's"},
    {EmSetting::ZoneDirectory, "TZDIR", "the folder of the compiled time-zone files, as for every program",
     "/usr/share/zoneinfo"},
    {EmSetting::RegistryFile, "QM_REGISTRY_FILE",
     "a file of registry keys and values in the registry's export text form (see below); empty counts as unset",
     "none: no keys, no values"},
    {EmSetting::DeveloperDomains, "QM_DEVELOPER_DOMAINS",
     "DNS domains of developer machines, separated by \";\"; on a machine of one of them (exactly, with case) "
     "the media-processing tuning values may be overridden in the registry",
     "none: every tuning value is its built-in default"},
    {EmSetting::DatabaseInternalPassphrase, "QM_DATABASE_INTERNAL_PASSPHRASE",
     "the media database's internal pass phrase (32 printable ASCII characters), under which table passwords "
     "travel inside table dumps; it must equal the one that wrote the dumps to be read",
     "none: writing or reading a table dump's password fails"},
    {EmSetting::DatabaseDefaultMasterPassword, "QM_DATABASE_DEFAULT_MASTER_PASSWORD",
     "the media database's default master password (14 printable ASCII characters), which stands in for a "
     "storage's empty master password; it must equal the one that wrote the storages to be read",
     "none: storages without a master password of their own cannot be opened"},
    {EmSetting::DisplayOutput, "QM_DISPLAY_OUTPUT",
     "WIDTHxHEIGHT (for example 1920x1080): the software video adapter gets one display output "
     "\\\\.\\DISPLAY1 of that size, on which the video renderer draws",
     "none: the adapter has no output, and the video renderer fails as on a machine without a display"},
};

// Runs at compile time: with the first two rows swapped, position 0 would hold number 1 and the
// build would stop.
constexpr bool InEnumOrder()
{
    for (size_t i = 0; i < std::size(g_settings); ++i)
    {
        if (static_cast<size_t>(g_settings[i].setting) != i)
            return false;
    }
    return true;
}
static_assert(InEnumOrder(), "the settings table is indexed by EmSetting");

// The pointer refers to the environment's own storage, which a later change may invalidate, so
// both callers use it at once and do not keep it.
const char* Read(EmSetting setting)
{
    const auto index = static_cast<size_t>(setting);
    // A number beyond the table reads as unset instead of indexing past its end.
    return index < std::size(g_settings) ? std::getenv(g_settings[index].name) : nullptr;
}
} // namespace

std::span<const SmSettingDescription> GetSettingDescriptions()
{
    return g_settings;
}

std::optional<std::string> GetSetting(EmSetting setting)
{
    const char* value = Read(setting);
    if (value == nullptr)
        return std::nullopt;
    // The copy stays valid when the variable changes afterwards.
    return std::string(value);
}

bool SettingEquals(EmSetting setting, const std::optional<std::string>& value)
{
    const char* now = Read(setting);
    // While the variable is unset, only nullopt matches. Otherwise `value` must hold a text before
    // it is compared, so a variable set to nothing equals "" but not nullopt.
    return now == nullptr ? !value : value && *value == now;
}
} // namespace NmPlatform
