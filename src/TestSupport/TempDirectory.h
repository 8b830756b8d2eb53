#pragma once

#include <filesystem>
#include <string>

namespace NmTestSupport
{
// A fresh directory under the system's temporary folder, removed with everything in it when the
// object ends.
class CmTempDirectory
{
public:
    CmTempDirectory();
    ~CmTempDirectory();
    CmTempDirectory(const CmTempDirectory&) = delete;
    CmTempDirectory& operator=(const CmTempDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The checkout's root, for tests that read committed fixtures.
std::filesystem::path SourceDirectory();
} // namespace NmTestSupport
