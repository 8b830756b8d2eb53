/*
 * Fills a load result with the table entries of a bank from one of three sources: its cache file,
 * the table database, or a listing of its folders. Each loader first empties the result and sets
 * its status to name the source in use. A true return means the source settled the load, which for
 * the database and folder loaders includes a requested stop, marked by the status Stopped with no
 * entries. The cache and database loaders turn an ordinary read error into a false return with an
 * empty result, while cryptographic errors pass through to the caller.
 */
#include "Database/BankLoader/BankTableSources.h"

#include "Database/Banks/CacheController.h"
#include "Database/BankLoader/StorageBankLoaderSink.h"
#include "Database/BankLoader/XmlSource.h"
#include "Database/Banks/RootStorage.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/TableDatabaseException.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/File/FileError.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace NmDatabase
{
namespace
{
// Row states 1 to 6 are kept as recovery actions, 0 marks a row that is read at once, and 7 or
// more ends the load with an error.
constexpr ITableDatabase::RecoveryAction HighestRecoveryAction = 6;
// 61 seconds, beyond the range of a 32-bit integer.
constexpr int64_t ReportEveryNanoseconds = 61'000'000'000;

// Clears only the entries and sets the status; other fields of the result keep their values.
void Restart(storageloadinfo_t& result, uint32_t status)
{
    result.entries.clear();
    result.status = status;
}
} // namespace

CacheXMLLoader::CacheXMLLoader(IStorageBankLoaderSink& sink, IRootStorage& rootStorage, IXmlSource& xmlSource)
    : m_sink(sink)
    , m_rootStorage(rootStorage)
    , m_xmlSource(xmlSource)
{
}

// Returns false both when there is no cache file and when reading it fails, but only a failure is
// reported to the sink as corruption.
bool CacheXMLLoader::Load(storageloadinfo_t& result)
{
    Restart(result, storageloadinfo_t::FromFolders);
    if (!m_rootStorage.FileExists(NmFile::CmDirectory(m_sink.GetBankPath()), CacheController::CacheFileName))
        return false;
    try
    {
        m_sink.Notify(1);
        Restart(result, storageloadinfo_t::FromCacheFile);
        ReadCacheFile(result);
        m_sink.Notify(2);
        m_sink.CheckBankWritable();
        return true;
    }
    catch (const CryptographicError&)
    {
        // Must come before the general handler, so that a cryptographic error is not reported as a
        // corrupt cache file.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        // Drops the records gathered before the failure: if the third table is unreadable, the
        // first two go as well.
        Restart(result, storageloadinfo_t::FromFolders);
        m_sink.CacheFileCorrupt(error.GetDescription());
        return false;
    }
}

void CacheXMLLoader::ReadCacheFile(storageloadinfo_t& result)
{
    const NmFile::CmFile file(m_sink.GetBankPath(), CacheController::CacheFileName);
    // The reader may wrap what the table callback throws; a wrong password must still come
    // out as itself.
    std::unique_ptr<CryptographicError> cryptographic;
    try
    {
        m_xmlSource.ReadCacheFile(file,
                                  [&](const SmCacheFileTable& table)
                                  {
                                      SmTableBankCacheInformation record;
                                      try
                                      {
                                          m_xmlSource.ReadTable(table, record);
                                      }
                                      catch (const CryptographicError& error)
                                      {
                                          cryptographic = std::make_unique<CryptographicError>(error);
                                          throw;
                                      }
                                      // Added only after ReadTable has returned, so a table that
                                      // fails leaves no half-filled record behind.
                                      result.Add(std::move(record));
                                  });
    }
    catch (const CryptographicError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        // A saved copy means the password problem was the cause, whatever type the reader made of
        // it. Without one, the error is wrapped to add the file path.
        if (cryptographic)
            throw CryptographicError(*cryptographic);
        throw NmFile::CmFileError(QM_LOCATION, "Error reading cache file '" + file.GetPath() + "' of bank!",
                                  NmFile::FileErrorRead, error);
    }
}

TableDatabaseLoader::TableDatabaseLoader(IStorageBankLoaderSink& sink, IXmlSource& xmlSource)
    : m_sink(sink)
    , m_xmlSource(xmlSource)
{
}

bool TableDatabaseLoader::Load(storageloadinfo_t& result, const SmRepairInfo& repairInfo)
{
    Restart(result, storageloadinfo_t::FromFolders);
    if (!m_sink.GetTableDatabase().UseTableDatabase())
        return false;
    // Carries an unknown action out of the try block. Throwing inside it would end in the handler
    // that rebuilds the table database.
    bool known = true;
    try
    {
        m_sink.Notify(4);
        Restart(result, storageloadinfo_t::FromTableDatabase);
        m_sink.Notify(5);
        known = ReadTableDatabase(result, repairInfo);
        if (known)
        {
            m_sink.Notify(6);
            m_sink.TableDatabaseRead();
        }
    }
    catch (const CryptographicError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        Restart(result, storageloadinfo_t::FromFolders);
        m_sink.Notify(7, "Reading table database for storage '" + m_sink.GetBankPath() + "' failed.\n\n" +
                             error.GetDescription());
        m_sink.RebuildTableDatabase();
        return false;
    }
    // Outside the handling above: an unknown action is no reason to rebuild, it stops the load.
    if (!known)
    {
        // Rows collected before the unknown one must not reach the caller.
        Restart(result, storageloadinfo_t::FromFolders);
        throw CmDatabaseError(QM_LOCATION, "StorageBankLoader::ReadTableDatabase got unknown recovery action value.",
                              0);
    }
    // Only the entries go; the status stays Stopped so that the caller can tell a stop from an
    // empty bank.
    if (result.status == storageloadinfo_t::Stopped)
        result.entries.clear();
    return true;
}

// Reports its two early ends differently: a stop through the status of the result, an unknown
// recovery action through the return value false.
bool TableDatabaseLoader::ReadTableDatabase(storageloadinfo_t& result, const SmRepairInfo& repairInfo)
{
    bool known = true;
    m_sink.GetTableDatabase().GetTables(m_sink.GetStorageId(),
                                        [&](const ITableDatabase::TableData& row)
                                        {
                                            if (m_sink.IsStopRequested(&repairInfo))
                                            {
                                                result.status = storageloadinfo_t::Stopped;
                                                return false;
                                            }
                                            if (row.state == 0)
                                            {
                                                result.AddRead([&](SmTableBankCacheInformation& record)
                                                               { m_xmlSource.ReadTableData(row.data, record); });
                                                return true;
                                            }
                                            if (row.state > HighestRecoveryAction)
                                            {
                                                known = false;
                                                return false;
                                            }
                                            // A row with state 3, for example, is not decoded
                                            // here: its raw data travels in the entry together
                                            // with action 3.
                                            SmTableLoadInfo entry;
                                            entry.m_name = row.name;
                                            // The bank opens the table by the name of its cache
                                            // record before recovery settles what the row asks.
                                            entry.m_entry.m_name = row.name;
                                            entry.m_recoveryAction = row.state;
                                            entry.m_tableData = row.data;
                                            result.entries.push_back(std::move(entry));
                                            return true;
                                        });
    return known;
}

TableFolderLoader::TableFolderLoader(IStorageBankLoaderSink& sink, IRootStorage& rootStorage)
    : m_sink(sink)
    , m_rootStorage(rootStorage)
{
}

// Has no handler of its own, so errors from the listing or from creating an entry reach the
// caller. Entries follow the sorted order of the folder set.
bool TableFolderLoader::Load(storageloadinfo_t& result, const SmRepairInfo& repairInfo)
{
    m_sink.Notify(8);
    Restart(result, storageloadinfo_t::FromFolders);
    m_sink.Notify(10);
    const std::string bankPath = m_sink.GetBankPath();
    std::map<std::string, uint64_t> files;
    std::set<std::string> folders;
    m_rootStorage.IndexDirectory(bankPath, files, folders);
    m_sink.Notify(11, "Listing all files and folders of bank '" + bankPath + "' completed. It contained " +
                          std::to_string(files.size()) + " files and " + std::to_string(folders.size()) + " folders.");
    uint64_t fileBytes = 0;
    // The cache file is left out of the sum, whatever the case of its name: files of 100 and 250
    // bytes beside a cache file of 40 give 350.
    for (const auto& [name, size] : files)
        if (!NmCommon::EqualsNoCase(name, CacheController::CacheFileName))
            fileBytes += size;
    CmFolderProgress progress(folders.size());
    for (const std::string& folder : folders)
    {
        // Asked before each folder; a stop discards the entries made so far and skips the file
        // space update below.
        if (m_sink.IsStopRequested(&repairInfo))
        {
            Restart(result, storageloadinfo_t::Stopped);
            return true;
        }
        result.entries.push_back(m_sink.CreateEntryFromTableFolder(folder, repairInfo));
        const std::string report = progress.Step();
        if (!report.empty())
            m_sink.Notify(9, report);
    }
    m_sink.AddBankFileSpace(fileBytes);
    return true;
}

// The time limit for the first report counts from construction.
CmFolderProgress::CmFolderProgress(uint64_t folders)
    : m_folders(folders)
    , m_lastReport(NmPlatform::CmClock::MonotonicNanoseconds())
{
}

// Call once per folder. Gives an empty string when no report is due. The folder count must not be
// zero because it is the divisor; Load meets this by calling only from inside its loop over the
// folders.
std::string CmFolderProgress::Step()
{
    ++m_count;
    const double percent = static_cast<double>(m_count) * 100.0 / static_cast<double>(m_folders);
    const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
    // A report is due when a new tenth is reached or when the last report is at least 61 seconds
    // old.
    const bool thresholdReached = m_nextTenth <= 10 && static_cast<double>(m_nextTenth) * 10.0 <= percent;
    if (!thresholdReached && now - m_lastReport < ReportEveryNanoseconds)
        return std::string();
    // Passes all tenths reached in one step, so they share a report. With m_nextTenth at 1 and
    // four folders, the first step gives 25% and moves it to 3. At 11 no tenth is left.
    while (m_nextTenth <= 10 && static_cast<double>(m_nextTenth) * 10.0 <= percent)
        ++m_nextTenth;
    m_lastReport = now;
    char text[160];
    // The casts match %llu on platforms where uint64_t is another type. Two 20-digit counts still
    // fit the buffer. The percentage is rounded, so 249 of 250 prints as 100%.
    std::snprintf(text, sizeof text, "Table folder enumeration %.0f%% complete (%llu/%llu).", percent,
                  static_cast<unsigned long long>(m_count), static_cast<unsigned long long>(m_folders));
    return text;
}
} // namespace NmDatabase
