#include "Primitives/Log/Log.h"

#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/OpenFileStreamWithRetry.h"
#include "Primitives/Log/LogError.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Thread/Thread.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace NmLog
{
namespace
{
constexpr int64_t TicksPerDay = 864'000'000'000;
constexpr int64_t LargestFileNumber = 65535;
// The local time that starts every entry, with its offset; made once, on first use.
const std::string& LineTimePattern()
{
    static const std::string pattern = "YYYY'-'MM'-'DD' 'HH':'mm':'SS'.'fffZ";
    return pattern;
}

NmTimeStamp::CmTimeStamp LocalMidnight(const NmTimeStamp::CmTimeStamp& time)
{
    const NmPlatform::SmSystemTime local = time.ToSystemTime(false);
    return NmTimeStamp::CmTimeStamp(local.wYear, local.wMonth, local.wDay, 0, 0, 0, 0, false);
}

std::string FileName(const std::string& baseName, const NmTimeStamp::CmTimeStamp& time, size_t number)
{
    const NmPlatform::SmSystemTime local = time.ToSystemTime(false);
    char date[32];
    std::snprintf(date, sizeof date, "_%04u_%02u_%02u-", local.wYear, local.wMonth, local.wDay);
    return baseName + date + std::to_string(number) + ".log";
}

// Reads `count` digits at `at` (any number of them when count is 0) and moves past them.
bool ReadNumber(const std::string& text, size_t& at, size_t count, int64_t& value)
{
    const size_t start = at;
    value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && (count == 0 || at - start < count))
    {
        if (value > (INT64_MAX - 9) / 10)
            return false;
        value = value * 10 + (text[at++] - '0');
    }
    return at > start && (count == 0 || at - start == count);
}

bool ReadLiteral(const std::string& text, size_t& at, const std::string& literal)
{
    if (text.compare(at, literal.size(), literal) != 0)
        return false;
    at += literal.size();
    return true;
}

// <base>_YYYY_MM_DD-<n>.log, the whole name.
bool ParseFileName(const std::string& name, const std::string& baseName, int64_t& year, int64_t& month, int64_t& day,
                   int64_t& number)
{
    size_t at = 0;
    return ReadLiteral(name, at, baseName) && ReadLiteral(name, at, "_") && ReadNumber(name, at, 4, year) &&
           ReadLiteral(name, at, "_") && ReadNumber(name, at, 2, month) && ReadLiteral(name, at, "_") &&
           ReadNumber(name, at, 2, day) && ReadLiteral(name, at, "-") && ReadNumber(name, at, 0, number) &&
           ReadLiteral(name, at, ".log") && at == name.size();
}

std::string Padded(std::string text, size_t width, bool right)
{
    if (text.size() < width)
        text.insert(right ? text.begin() : text.end(), width - text.size(), ' ');
    return text;
}
} // namespace

CmLog::CmLog() = default;

CmLog::~CmLog()
{
    if (m_open)
        Close();
}

NmTimeStamp::CmTimeStamp CmLog::Now() const
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

void CmLog::Open(const NmFile::CmDirectory& directory, const std::string& baseName, uint32_t daysToKeep,
                 uint64_t maximumFileSize)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_open)
        throw CmLogError(QM_LOCATION, "Opening log failed because it is already open!", LogErrorOpen);
    m_files.clear();
    try
    {
        if (NmFile::CmDirectory::GetStatusOfPath(directory.GetPath()) != NmFile::DirectoryStatusDirectory)
            directory.Make(true);
        else
            RetrieveLogFiles(directory, baseName);
    }
    catch (const NmError::CmError& error)
    {
        m_files.clear();
        throw CmLogError(QM_LOCATION, "Error creating log file directory!", LogErrorOpen, error);
    }
    m_open = true;
    m_directory = directory;
    m_baseName = baseName;
    m_daysToKeep = daysToKeep;
    m_maximumFileSize = maximumFileSize;
}

void CmLog::RetrieveLogFiles(const NmFile::CmDirectory& directory, const std::string& baseName)
{
    std::list<NmFile::CmFile> unusedFiles;
    std::list<NmFile::CmDirectory> unusedDirectories;
    directory.ListFilter(unusedFiles, unusedDirectories,
                         [&](const std::string& name, bool isDirectory)
                         {
                             int64_t year = 0, month = 0, day = 0, number = 0;
                             if (isDirectory || !ParseFileName(name, baseName, year, month, day, number) ||
                                 number < 1 || number > LargestFileNumber)
                                 return false;
                             NmTimeStamp::CmTimeStamp key;
                             try
                             {
                                 key = NmTimeStamp::CmTimeStamp(static_cast<int32_t>(year), static_cast<int32_t>(month),
                                                                static_cast<int32_t>(day), 0, 0, 0, 0, false);
                             }
                             catch (const NmError::CmError&)
                             {
                                 return false; // no date: not one of the log's files
                             }
                             std::vector<NmFile::CmFile>& files = m_files[key];
                             if (files.size() < static_cast<size_t>(number))
                                 files.resize(static_cast<size_t>(number));
                             files[static_cast<size_t>(number) - 1] = NmFile::CmFile(directory.GetPath(), name);
                             return false;
                         });
}

void CmLog::DeleteExpiredDays(const NmTimeStamp::CmTimeStamp& now)
{
    for (auto day = m_files.begin(); day != m_files.end();)
    {
        const int32_t age = static_cast<int32_t>((now - day->first).GetTicks() / TicksPerDay);
        if (age < static_cast<int32_t>(m_daysToKeep))
        {
            ++day;
            continue;
        }
        std::vector<NmFile::CmFile>& files = day->second;
        // The file being written goes too (a retention of 0 or 1 day): close it first, so its
        // entries never go on into a deleted file.
        if (m_stream.is_open() && std::find(files.begin(), files.end(), m_streamFile) != files.end())
            m_stream.close();
        while (!files.empty())
        {
            // Gaps in the numbering and files removed by others are nothing to delete.
            const NmFile::CmFile& last = files.back();
            if (!last.GetPath().empty() && last.GetStatus() != NmFile::FileStatusNone)
                last.Delete(0);
            files.pop_back();
        }
        day = m_files.erase(day);
    }
}

void CmLog::OpenCurrentFile(std::vector<NmFile::CmFile>& files)
{
    const NmFile::CmFile file = files.back();
    m_stream.clear();
    NmFile::OpenFileStreamWithRetry(file, m_stream, std::ios_base::out | std::ios_base::ate | std::ios_base::app, 5);
    if (m_stream.fail())
    {
        m_stream.clear();
        // Not made: the next entry tries the same number again.
        if (file.GetStatus() == NmFile::FileStatusNone)
            files.pop_back();
        throw NmFile::CmFileError(QM_LOCATION, "Failed to open file '" + file.GetPath() + "'!", NmFile::FileErrorOpen);
    }
    m_streamFile = file;
    // Readable by the local users group, writable by the owner only; a file system that keeps no
    // permissions leaves the file as it is.
    try
    {
        file.ModifyAccessRights(false, false, true, true);
        file.ModifyAccessRights(true, true, false, false);
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmLog::Write(const std::string& text)
{
    // Every line feed goes out as CR LF, the line end of the log's files wherever they are read.
    size_t start = 0;
    for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
    {
        m_stream.write(text.data() + start, static_cast<std::streamsize>(feed - start));
        m_stream.write("\r\n", 2);
    }
    m_stream.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

void CmLog::AddLogEntryNoFormatting(const std::string& text, bool newLineFirst, bool flush)
{
    const NmTimeStamp::CmTimeStamp now = Now();
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        if (!m_open)
            throw NmError::CmError(QM_LOCATION, "The log must be opened before an entry can be added");
        DeleteExpiredDays(now);
        std::vector<NmFile::CmFile>& files = m_files[LocalMidnight(now)];
        bool rollOver = files.empty();
        if (!rollOver)
        {
            // What the entry adds, each line feed as two bytes and the leading line end included,
            // so no file grows past the maximum unless one entry alone is larger.
            const uint64_t added = text.size() + static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) +
                                   (newLineFirst ? 2 : 0);
            const std::streamoff position = m_stream.is_open() ? std::streamoff(m_stream.tellp()) : std::streamoff(-1);
            const uint64_t current = position >= 0 ? static_cast<uint64_t>(position) : files.back().GetSize();
            rollOver = added + current > m_maximumFileSize;
        }
        if (rollOver)
        {
            if (m_stream.is_open())
                m_stream.close();
            files.emplace_back(m_directory.GetPath(), FileName(m_baseName, now, files.size() + 1));
        }
        if (!m_stream.is_open())
            OpenCurrentFile(files);
        const std::streamoff entryStart = m_stream.tellp();
        if (newLineFirst)
        {
            Write("\n");
            m_stream.flush();
        }
        Write(text);
        if (flush)
            m_stream.flush();
        if (m_stream.fail())
        {
            // The next entry opens the file afresh, and finds it as it was before this one: a part
            // of an entry left behind (a full disk) would run into the next entry's line.
            m_stream.close();
            m_stream.clear();
            DropPartOfEntry(entryStart);
            throw NmFile::CmFileError(QM_LOCATION, "Failed to write to file '" + m_streamFile.GetPath() + "'!",
                                      NmFile::FileErrorWrite);
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmLogError(QM_LOCATION, "Error adding log entry!", LogErrorAddEntry, error);
    }
}

void CmLog::DropPartOfEntry(std::streamoff entryStart) const
{
    if (entryStart < 0)
        return;
    try
    {
        if (m_streamFile.GetSize() > static_cast<uint64_t>(entryStart))
            m_streamFile.Truncate(static_cast<uint64_t>(entryStart), 0);
    }
    catch (const NmError::CmError&)
    {
        // The write error is what the caller hears of; the next entry still starts a line.
    }
}

void CmLog::AddLogEntry(const std::string& severityText, const std::string& message)
{
    const NmTimeStamp::CmTimeStamp now = Now();
    const std::string entry = now.Format(LineTimePattern(), false) + " [" +
                              Padded(std::to_string(NmThread::CmThread::CurrentThreadId()), 6, true) + "] " +
                              Padded(severityText, 11, false) + " - " + message;
    AddLogEntryNoFormatting(entry, true, true);
}

void CmLog::Close()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_stream.is_open())
        m_stream.close();
    m_stream.clear();
    m_files.clear();
    m_open = false;
}
} // namespace NmLog
