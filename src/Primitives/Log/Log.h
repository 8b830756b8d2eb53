#pragma once

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace NmLog
{
// Text entries in daily, size-limited files of one directory, named
// <base>_YYYY_MM_DD-<n>.log by the local date and a running number from 1. An entry that would
// take the current file past the maximum size starts the next number, a new day starts at 1, and
// the files of days older than the retention are deleted as entries arrive. Lines end in CR LF.
// Each file is readable by the local users group and writable only by its owner. Any number of
// threads may add entries; each call holds the log's lock for its whole run (an open that waits
// for its file included, up to a second).
class CmLog
{
public:
    CmLog();
    CmLog(const CmLog&) = delete;
    CmLog& operator=(const CmLog&) = delete;
    virtual ~CmLog();

    // Creates the directory with its parents when missing, otherwise takes up the log's files
    // found there (today's last file is continued while it has room). Errors: CmLogError code 0.
    void Open(const NmFile::CmDirectory& directory, const std::string& baseName, uint32_t daysToKeep,
              uint64_t maximumFileSize);
    // Closes the current file and forgets the files; the log can be opened again. Never throws.
    void Close();

    // One line: local time with its offset, the thread, the severity padded to 11 characters and
    // the message, written on a line of its own and flushed to the system.
    void AddLogEntry(const std::string& severityText, const std::string& message);
    // The text as it is, after a line end when asked, flushed when asked. Any failure, an entry
    // that cannot be written included: CmLogError code 1; the log stays open.
    virtual void AddLogEntryNoFormatting(const std::string& text, bool newLineFirst, bool flush);

protected:
    // Fills the known files from the log's files in the directory (exact base name, letter case
    // counted). Names whose date is no date or whose number is 0 or beyond 65535 are not the log's.
    void RetrieveLogFiles(const NmFile::CmDirectory& directory, const std::string& baseName);

private:
    NmTimeStamp::CmTimeStamp Now() const;
    void DeleteExpiredDays(const NmTimeStamp::CmTimeStamp& now);
    void OpenCurrentFile(std::vector<NmFile::CmFile>& files);
    void Write(const std::string& text);
    // Cuts the current file back to where a failed entry began.
    void DropPartOfEntry(std::streamoff entryStart) const;

    bool m_open = false;
    uint32_t m_daysToKeep = 0;
    uint64_t m_maximumFileSize = 0;
    std::string m_baseName;
    NmFile::CmDirectory m_directory;
    // By the local midnight of each day; file n sits at index n - 1, the last is the current one.
    std::map<NmTimeStamp::CmTimeStamp, std::vector<NmFile::CmFile>> m_files;
    std::ofstream m_stream;
    NmFile::CmFile m_streamFile;
    NmThread::CmCriticalSection m_lock;
};
} // namespace NmLog
