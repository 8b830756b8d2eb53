#pragma once

#include "Database/BankLoader/StorageLoadInfo.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
class IRootStorage;
class IStorageBankLoaderSink;
class IXmlSource;
struct SmRepairInfo;

// The three places a bank's tables are listed, fastest first. Each Load answers true when
// `result` holds the bank's answer, false when the next source is to run (`result` is then
// empty with status 0). A CryptographicError passes on unchanged; so does the broken invariant
// of a table database row whose recovery action is unknown.
class CacheXMLLoader
{
public:
    CacheXMLLoader(IStorageBankLoaderSink& sink, IRootStorage& rootStorage, IXmlSource& xmlSource);
    bool Load(storageloadinfo_t& result);

private:
    void ReadCacheFile(storageloadinfo_t& result);

    IStorageBankLoaderSink& m_sink;
    IRootStorage& m_rootStorage;
    IXmlSource& m_xmlSource;
};

class TableDatabaseLoader
{
public:
    TableDatabaseLoader(IStorageBankLoaderSink& sink, IXmlSource& xmlSource);
    bool Load(storageloadinfo_t& result, const SmRepairInfo& repairInfo);

private:
    // False when a row held an unknown recovery action.
    bool ReadTableDatabase(storageloadinfo_t& result, const SmRepairInfo& repairInfo);

    IStorageBankLoaderSink& m_sink;
    IXmlSource& m_xmlSource;
};

// Always answers: status 0 with one entry per table folder, or 4 after a stop request.
class TableFolderLoader
{
public:
    TableFolderLoader(IStorageBankLoaderSink& sink, IRootStorage& rootStorage);
    bool Load(storageloadinfo_t& result, const SmRepairInfo& repairInfo);

private:
    IStorageBankLoaderSink& m_sink;
    IRootStorage& m_rootStorage;
};

// When the folder loop reports: at the first folder, at every further 10 % and whenever 61
// seconds have passed since the last report (the loop's start counts as one).
class CmFolderProgress
{
public:
    explicit CmFolderProgress(uint64_t folders);
    // After one more folder: the report's text, or empty for none.
    std::string Step();

private:
    uint64_t m_folders;
    uint64_t m_count = 0;
    // The lowest 10 % threshold not yet reported, in tens.
    uint32_t m_nextTenth = 0;
    int64_t m_lastReport;
};
} // namespace NmDatabase
