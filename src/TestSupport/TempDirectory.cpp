/*
 * Ties a temporary directory to an object's lifetime, and finds the source root through
 * QM_SOURCE_DIR or else the current directory.
 */
#include "TestSupport/TempDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace NmTestSupport
{
CmTempDirectory::CmTempDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable, null-terminated copy.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    m_path = buffer.data();
}

CmTempDirectory::~CmTempDirectory()
{
    // With an error_code a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path SourceDirectory()
{
    const char* dir = std::getenv("QM_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}
} // namespace NmTestSupport
