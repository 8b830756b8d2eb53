#pragma once

#include "Database/Records/ServerParameters.h"

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace Signatures
{
class CmCertificate;
}

// When live tables are split and how many splits run at once. The time limit is also the span
// the archiver and the periodic live-table check look back over.
struct SmTableSplitSettings
{
    NmTimeStamp::CmTimeSpan m_timeLimit;
    NmTimeStamp::CmTimeSpan m_secondTimeSpan;
    NmTimeStamp::CmTimeSpan m_slowSplitWarning = NmTimeStamp::CmTimeSpan(0, 0, 0, 10);
    uint64_t m_sizeLimit = 0;
    NmTimeStamp::CmTimeSpan m_thirdTimeSpan = NmTimeStamp::CmTimeSpan(0, 0, 0, 10);
    uint64_t m_minimumFreeDiskSpace = 262144000;
    // 0 no spread, 1 serialize.
    uint32_t m_strategy = 1;
    std::map<std::string, std::string> m_options;
};

// A bank the database is configured with, as the storage toolkits hand it to the bank factory.
struct SmConfiguredBank
{
    std::string m_directoryPath;
    std::string m_alternateId;
    std::string m_password;
    bool m_readOnly = false;
    uint32_t m_factoryValue = 0;
};

// Everything the engine is configured with. The server fills it and the database copies it
// whole; copies share one certificate implementation.
struct DatabaseConfiguration
{
    uint64_t m_firstValue = 0;
    // The tables' file access settings.
    SmServerParameters m_tableDefaults;
    std::shared_ptr<Signatures::CmCertificate> m_certificate;
    // Free bytes below which the archiver deletes, and below which it archives.
    uint64_t m_deleteLimit = 0;
    uint64_t m_archiveLimit = 0;
    NmTimeStamp::CmTimeSpan m_liveTableCheckSpan;
    // Zero switches the periodic live-table check off.
    NmTimeStamp::CmTimeSpan m_liveTableCheckInterval;
    NmTimeStamp::CmTimeSpan m_firstTimeSpan;
    uint64_t m_secondValue = 0;
    NmTimeStamp::CmTimeSpan m_secondTimeSpan;
    uint64_t m_thirdValue = 0;
    uint64_t m_fourthValue = 0;
    std::set<std::string> m_names;
    // Empty: no table database.
    std::string m_tableDatabaseLocation;
    std::map<std::string, std::string> m_tableDatabaseOptions;
    // Seconds; the tables read 0 as 30.
    uint32_t m_signatureInterval = 0;

    // Read by the master tables and the archiver.
    SmTableSplitSettings m_tableSplitSettings;
    // Read by the storage toolkits' root storages.
    bool m_usesDisplayName = false;
    std::vector<SmConfiguredBank> m_banks;
};
} // namespace NmDatabase
