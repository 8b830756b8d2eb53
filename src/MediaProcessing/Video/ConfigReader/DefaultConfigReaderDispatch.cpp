/*
 * Answers configuration questions from the registry and from the machine's DNS domain. Both reads
 * open the settings key for that one call, ask for the value's size, then for its bytes, and turn
 * each failure into the caller's default. IsEnabled touches no registry key: it compares the
 * domain found by DnsDomain with the entries of a setting. The reads do not consult IsEnabled, so
 * a caller that wants values on developer machines only has to ask it first.
 */
#include "MediaProcessing/Video/ConfigReader/DefaultConfigReaderDispatch.h"

#include "Platform/ComputerName/ComputerName.h"
#include "Platform/LastError/LastError.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Settings/Settings.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
constexpr const char* SettingsKey = "SOFTWARE\\Harvane\\HarvaneMediaProcessing";

// The open settings key for a scope; not open when the key cannot be opened.
class CmSettingsKey
{
public:
    CmSettingsKey()
    {
        if (NmPlatform::RegOpenKeyExA(NmPlatform::HKEY_LOCAL_MACHINE, SettingsKey, 0, NmPlatform::KEY_READ, &m_key) !=
            NmPlatform::ErrorSuccess)
            m_key = nullptr;
    }
    ~CmSettingsKey()
    {
        if (m_key != nullptr)
            NmPlatform::RegCloseKey(m_key);
    }
    // Copying is ruled out because two owners would close the same handle twice.
    CmSettingsKey(const CmSettingsKey&) = delete;
    CmSettingsKey& operator=(const CmSettingsKey&) = delete;

    bool IsOpen() const { return m_key != nullptr; }
    // The value's size in bytes; false when it cannot be queried.
    bool QuerySize(const std::string& name, uint32_t& size) const
    {
        return NmPlatform::RegQueryValueExA(m_key, name.c_str(), nullptr, nullptr, nullptr, &size) ==
               NmPlatform::ErrorSuccess;
    }
    bool Read(const std::string& name, uint8_t* data, uint32_t size) const
    {
        return NmPlatform::RegQueryValueExA(m_key, name.c_str(), nullptr, nullptr, data, &size) ==
               NmPlatform::ErrorSuccess;
    }

private:
    NmPlatform::HKEY m_key = nullptr;
};

std::optional<std::string> DnsDomain()
{
    uint32_t size = 0;
    // The call without a buffer only fetches the needed length, so its result is not looked at. A
    // domain that outgrows that length before the second call makes that call fail, which gives
    // nullopt.
    NmPlatform::GetComputerNameExA(NmPlatform::ComputerNameDnsDomain, nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (!NmPlatform::GetComputerNameExA(NmPlatform::ComputerNameDnsDomain, buffer.data(), &size))
        return std::nullopt;
    return std::string(buffer.data());
}
} // namespace

std::string CmDefaultConfigReaderDispatch::ReadString(const std::string& name, const std::string& defaultValue)
{
    const CmSettingsKey key;
    uint32_t size = 0;
    if (!key.IsOpen() || !key.QuerySize(name, size))
        return defaultValue;
    // The extra zero byte ends the text even when the value was stored without a NUL. A value of
    // size 0 therefore gives an empty string, not the default.
    std::vector<uint8_t> buffer(size + 1, 0);
    if (!key.Read(name, buffer.data(), size))
        return defaultValue;
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}

int32_t CmDefaultConfigReaderDispatch::ReadInt(const std::string& name, int32_t defaultValue)
{
    const CmSettingsKey key;
    uint32_t size = 0;
    if (!key.IsOpen() || !key.QuerySize(name, size) || size != sizeof(int32_t))
        return defaultValue;
    uint8_t bytes[sizeof(int32_t)] = {};
    if (!key.Read(name, bytes, sizeof bytes))
        return defaultValue;
    int32_t value = 0;
    // The bytes are taken in the machine's own order: F4 01 00 00 is 500 on a little-endian
    // processor.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

bool CmDefaultConfigReaderDispatch::IsEnabled(const std::string&, int32_t)
{
    const std::optional<std::string> domains = NmPlatform::GetSetting(NmPlatform::EmSetting::DeveloperDomains);
    // Without developer domains no machine is one; the name service is not asked.
    if (!domains || domains->empty())
        return false;
    const std::optional<std::string> domain = DnsDomain();
    if (!domain)
        return false;
    std::string_view rest = *domains;
    while (!rest.empty())
    {
        // For "a.example;b.example" the first round compares "a.example" and leaves "b.example";
        // the second finds no ";", compares the remainder and ends the loop. Blanks are not
        // trimmed, so "; b.example" does not match "b.example".
        const size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        // An empty entry (";;", a trailing ";") names no domain, so a machine without one does
        // not become a developer machine by a typing slip.
        if (!entry.empty() && entry == *domain)
            return true;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return false;
}
} // namespace NmMediaProcessing
