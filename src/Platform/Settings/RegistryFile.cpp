#include "Platform/Settings/RegistryFile.h"

#include "Platform/LastError/LastError.h"
#include "Platform/Settings/BoundedFile.h"
#include "Platform/Settings/InjectedRegistry.h"
#include "Platform/Settings/Settings.h"

#include <algorithm>
#include <optional>

namespace NmPlatform
{
namespace
{
template <class Number> Number FromLittleEndian(const std::vector<uint8_t>& bytes)
{
    Number number = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        number = static_cast<Number>(number << 8 | bytes[i]);
    return number;
}
} // namespace

CmRegistryFile CmRegistryFile::Load()
{
    if (CmRegistryFile injected; CmInjectedRegistry::Get(injected.m_content))
        return injected;
    const std::optional<std::string> path = GetSetting(EmSetting::RegistryFile);
    if (!path || path->empty())
        return CmRegistryFile();
    return Read(*path);
}

CmRegistryFile CmRegistryFile::Read(const std::string& path)
{
    std::string text;
    const uint32_t status = ReadBoundedFile(path, MaxFileSize, text);
    if (status == ErrorFileNotFound)
        return CmRegistryFile();
    if (status != ErrorSuccess)
        return Failed(status);
    return Parse(text);
}

CmRegistryFile CmRegistryFile::Parse(std::string_view text)
{
    CmRegistryFile registry;
    registry.m_badLine = ParseRegistryText(text, registry.m_content);
    if (registry.m_badLine != 0)
        registry.m_status = ErrorBadDb;
    return registry;
}

CmRegistryFile CmRegistryFile::Failed(uint32_t status)
{
    CmRegistryFile registry;
    registry.m_status = status;
    return registry;
}

uint32_t CmRegistryFile::OpenKey(std::string_view keyPath) const
{
    if (m_status != ErrorSuccess)
        return m_status;
    return m_content.keys.contains(FoldRegistryName(keyPath)) ? ErrorSuccess : ErrorFileNotFound;
}

uint32_t CmRegistryFile::Find(std::string_view keyPath, std::string_view name, const SmRegistryValue*& value) const
{
    if (m_status != ErrorSuccess)
        return m_status;
    const auto key = m_content.keys.find(FoldRegistryName(keyPath));
    if (key == m_content.keys.end())
        return ErrorFileNotFound;
    const auto found = key->second.find(FoldRegistryName(name));
    if (found == key->second.end())
        return ErrorFileNotFound;
    value = &found->second;
    return ErrorSuccess;
}

uint32_t CmRegistryFile::FindOfType(std::string_view keyPath, std::string_view name, uint32_t type,
                                    const SmRegistryValue*& value) const
{
    const uint32_t code = Find(keyPath, name, value);
    return code == ErrorSuccess && value->type != type ? ErrorUnsupportedType : code;
}

uint32_t CmRegistryFile::QueryValue(std::string_view keyPath, std::string_view name, SmRegistryValue& value) const
{
    const SmRegistryValue* found = nullptr;
    const uint32_t code = Find(keyPath, name, found);
    if (code == ErrorSuccess)
        value = *found;
    return code;
}

uint32_t CmRegistryFile::GetString(std::string_view keyPath, std::string_view name, std::string& text) const
{
    const SmRegistryValue* value = nullptr;
    if (const uint32_t code = FindOfType(keyPath, name, RegSz, value); code != ErrorSuccess)
        return code;
    const auto end = std::find(value->data.begin(), value->data.end(), uint8_t{0});
    text.assign(value->data.begin(), end);
    return ErrorSuccess;
}

template <class Number>
uint32_t CmRegistryFile::GetNumber(std::string_view keyPath, std::string_view name, uint32_t type, Number& number) const
{
    const SmRegistryValue* value = nullptr;
    if (const uint32_t code = FindOfType(keyPath, name, type, value); code != ErrorSuccess)
        return code;
    if (value->data.size() != sizeof number)
        return ErrorDatatypeMismatch;
    number = FromLittleEndian<Number>(value->data);
    return ErrorSuccess;
}

uint32_t CmRegistryFile::GetDword(std::string_view keyPath, std::string_view name, uint32_t& number) const
{
    return GetNumber(keyPath, name, RegDword, number);
}

uint32_t CmRegistryFile::GetQword(std::string_view keyPath, std::string_view name, uint64_t& number) const
{
    return GetNumber(keyPath, name, RegQword, number);
}

uint32_t CmRegistryFile::GetBinary(std::string_view keyPath, std::string_view name, std::vector<uint8_t>& bytes) const
{
    const SmRegistryValue* value = nullptr;
    if (const uint32_t code = FindOfType(keyPath, name, RegBinary, value); code != ErrorSuccess)
        return code;
    bytes = value->data;
    return ErrorSuccess;
}
} // namespace NmPlatform
