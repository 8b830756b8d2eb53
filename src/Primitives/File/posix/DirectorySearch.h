#pragma once

#include <dirent.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace NmFile
{
// One entry as a directory search reports it. A link is not a directory, whatever it points
// to; size and time are the entry's own (for a link, the link's).
struct SmDirectoryEntry
{
    std::string m_name;
    bool m_isDirectory = false;
    bool m_isHidden = false; // a name starting with "."
    uint64_t m_size = 0;
    timespec m_lastWrite{};
};

// The one directory search of the file layer: every listing and walk reads directories through
// it. Failures throw NmError::CmSystemError "Error opening directory!", "Error reading directory
// entries!" or "Error closing directory!". The search is closed on every exit.
class CmDirectorySearch
{
public:
    explicit CmDirectorySearch(const std::string& path);
    ~CmDirectorySearch();
    CmDirectorySearch(const CmDirectorySearch&) = delete;
    CmDirectorySearch& operator=(const CmDirectorySearch&) = delete;

    // The next entry other than "." and ".."; false at the end.
    bool Next(SmDirectoryEntry& entry);
    void Close();

private:
    DIR* m_directory;
};
} // namespace NmFile
