#pragma once

#include "Platform/Settings/RegistryText.h"
#include "Platform/Settings/RegistryValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The registry of this machine: a file in the registry's export text form (see RegistryText.h)
// named by the QM_REGISTRY_FILE setting. With the setting unset or empty, or no file there, the
// registry has no keys and no values. A CmRegistryFile is what the file held when it was read;
// read it again (Load) for each open or query, so an edit is seen without a restart.
//
// Every read answers a system error code, as the registry calls do:
//   ErrorSuccess           the key or value is there (outputs filled)
//   ErrorFileNotFound      no such key, or no such value in the key
//   ErrorUnsupportedType   a typed read of a value of another type
//   ErrorDatatypeMismatch  a number read of a value of the right type but the wrong size
//   ErrorBadDb             the file is not a registry file: a line not understood, larger than
//                          MaxFileSize, or not a regular file; every read answers it
//   other codes            the file is there but could not be opened or read (errno's code)
// Outputs are left unchanged unless the answer is ErrorSuccess. An object may be read from any
// number of threads.
namespace NmPlatform
{
class CmRegistryFile
{
public:
    // The registry holds settings, not data; a larger file is refused unread.
    static constexpr uint64_t MaxFileSize = 4 * 1024 * 1024;

    // The registry the setting names, read now; while a test sets keys in process
    // (CmInjectedRegistry), those.
    static CmRegistryFile Load();
    // The registry in the file at `path`, read now.
    static CmRegistryFile Read(const std::string& path);
    // The registry written in `text`.
    static CmRegistryFile Parse(std::string_view text);

    // ErrorSuccess when the file was read and understood (or is absent); else what every read answers.
    uint32_t GetStatus() const { return m_status; }
    // The 1-based number of the first line not understood; 0 when there is none.
    size_t GetBadLine() const { return m_badLine; }

    // Key paths start with the root's name ("HKEY_LOCAL_MACHINE\SOFTWARE\Vendor"); the empty
    // value name is the key's default value ("@" in the file).
    uint32_t OpenKey(std::string_view keyPath) const;
    // The value's type and bytes, whatever the type.
    uint32_t QueryValue(std::string_view keyPath, std::string_view name, SmRegistryValue& value) const;

    // A RegSz value, up to its first NUL.
    uint32_t GetString(std::string_view keyPath, std::string_view name, std::string& text) const;
    // A RegDword value of 4 bytes.
    uint32_t GetDword(std::string_view keyPath, std::string_view name, uint32_t& number) const;
    // A RegQword value of 8 bytes.
    uint32_t GetQword(std::string_view keyPath, std::string_view name, uint64_t& number) const;
    // A RegBinary value.
    uint32_t GetBinary(std::string_view keyPath, std::string_view name, std::vector<uint8_t>& bytes) const;

private:
    static CmRegistryFile Failed(uint32_t status);

    // The value, or the answer why there is none; FindOfType also answers a value of another type.
    uint32_t Find(std::string_view keyPath, std::string_view name, const SmRegistryValue*& value) const;
    uint32_t FindOfType(std::string_view keyPath, std::string_view name, uint32_t type,
                        const SmRegistryValue*& value) const;
    template <class Number>
    uint32_t GetNumber(std::string_view keyPath, std::string_view name, uint32_t type, Number& number) const;

    SmRegistryContent m_content;
    uint32_t m_status = 0;
    size_t m_badLine = 0;
};
} // namespace NmPlatform
