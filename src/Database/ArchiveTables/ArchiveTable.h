#pragma once

#include "Database/Core/ITable.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmDatabase
{
// What an archive entry knows of one column: its first and last records.
struct SmArchiveColumnInfo
{
    NmTimeStamp::CmTimeSlice m_firstRecord;
    uint64_t m_firstMetaData = 0;
    NmTimeStamp::CmTimeSlice m_lastRecord;
    uint64_t m_lastMetaData = 0;
};

// One archive's first and last records of a column, named after the archive.
struct SmArchiveColumnRange
{
    std::string m_name;
    NmTimeStamp::CmTimeSlice m_firstRecord;
    NmTimeStamp::CmTimeSlice m_lastRecord;
};

// One archive table as the register of a master table's archives keeps it. Only columns with
// records whose first and last slices are valid are kept; the slice runs from the earliest first
// record to the latest last record, and is invalid when no column qualifies. Copies share the
// table.
struct SmArchiveTable
{
    using columns_t = std::map<NmCommon::cistring_t, SmArchiveColumnInfo>;

    // The name an entry gets when its table could not be named.
    static constexpr const char* UnreadableName = "(Error during construction of SmArchiveTable)";

    // From the table's columns as they are now, with the pending flag raised while the table is
    // kept open for records not yet committed. A failure of the table does not escape: the entry
    // keeps what it read, its read error says why, and its register reports it.
    explicit SmArchiveTable(std::shared_ptr<NmInterface::ImTable> table);
    // From the table's stored column information, as banks are loaded; never pending. The
    // table's errors pass to the caller.
    static SmArchiveTable FromStoredInformation(std::shared_ptr<NmInterface::ImTable> table);

    // The entry has the column (compared without case); null otherwise.
    const SmArchiveColumnInfo* FindColumn(const NmCommon::cistring_t& column) const;

    std::shared_ptr<NmInterface::ImTable> m_table;
    std::string m_name;
    NmTimeStamp::CmTimeSlice m_slice;
    columns_t m_columns;
    bool m_pending = false;
    // Empty unless the table could not be read; then the error's description.
    std::string m_readError;

private:
    SmArchiveTable() = default;
    void Fill(const NmInterface::ImTable::column_information_t& information);
};

// The identity of the storage bank that holds a table: the bank object's address, 0 for none.
uint64_t GetBankIdentity(NmInterface::ImTable& table);
} // namespace NmDatabase
