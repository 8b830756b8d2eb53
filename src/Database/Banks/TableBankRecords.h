#pragma once

#include "Database/Records/Optional.h"
#include "Database/Records/TableBankCacheInformation.h"

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>

namespace NmDatabase
{
// The outcome of opening a table directory. Status 0 not opened, 1 opened, 2 cancelled through
// the repair information; the bank loader sets further values of its own.
struct SmTableBankOpenStatus
{
    static constexpr uint32_t Opened = 1;
    static constexpr uint32_t Cancelled = 2;

    uint32_t m_status = 0;
    bool m_configurationUnreadable = false;
    bool m_temporaryMarkerFound = false;
    bool m_repairMarkerFound = false;
    // The configuration's column list matched the column directories on disk.
    bool m_columnsMatched = false;
};

// A table as the bank loader gets it from its directory; the loader's own fields keep their
// defaults here.
struct SmTableLoadInfo
{
    std::string m_name;
    SmTableBankCacheInformation m_entry;
    SmTableBankOpenStatus m_status;
    // What a crash left pending, as the table database's row holds it; 0 nothing.
    uint32_t m_recoveryAction = 0;
    // The row's data text; empty for tables found elsewhere.
    std::string m_tableData;
};

// What one look into a table directory found: the bytes of its plain files ("repair.txt"
// excepted), its markers, and each column directory with the bytes of its files.
struct SmTableDirectoryScan
{
    uint64_t m_fileBytes = 0;
    bool m_temporaryMarkerFound = false;
    bool m_repairMarkerFound = false;
    std::list<std::pair<std::string, uint64_t>> m_columns;
};

// The settings a table hands its table bank to change; absent fields stay as they are.
struct SmTableSettingsUpdate
{
    optional<std::string> m_description;
    optional<std::string> m_group;
    optional<NmInterface::pre_buffer_mode_t> m_preBufferMode;
    optional<NmTimeStamp::CmTimeSpan> m_bufferedTimeToKeep;
};
} // namespace NmDatabase
