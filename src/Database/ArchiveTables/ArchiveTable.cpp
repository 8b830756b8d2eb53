/*
 * Builds the register's entry for one archive, either by computing the table's columns afresh or
 * from its stored column information. Both ways set the slice to an inverted range and let Fill
 * widen it column by column, so the slice must be set before Fill runs.
 */
#include "Database/ArchiveTables/ArchiveTable.h"

#include "Database/Records/ColumnInformation.h"
#include "Primitives/Common/Error.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
// Used as begin Latest and end Earliest, these make the first qualifying column replace both
// bounds.
constexpr NmTimeStamp::CmTimeStamp Earliest = NmTimeStamp::CmTimeStamp::FromTicks(0);
constexpr NmTimeStamp::CmTimeStamp Latest = NmTimeStamp::CmTimeStamp::FromTicks(UINT64_MAX);
} // namespace

SmArchiveTable::SmArchiveTable(std::shared_ptr<NmInterface::ImTable> table)
    : m_table(std::move(table))
    , m_slice(Latest, Earliest)
{
    // The name comes first so that an archive whose columns cannot be read can still be named
    // where it is reported and removed.
    try
    {
        m_name = m_table->GetName();
    }
    catch (const NmError::CmError& error)
    {
        m_name = UnreadableName;
        m_readError = error.GetDescription();
        // Without a name the columns are not tried, so the entry has no columns and an invalid
        // slice.
        return;
    }
    try
    {
        Fill(m_table->ComputeColumnInformation());
        m_pending = m_table->IsKeptOpen();
    }
    catch (const NmError::CmError& error)
    {
        m_readError = error.GetDescription();
    }
}

SmArchiveTable SmArchiveTable::FromStoredInformation(std::shared_ptr<NmInterface::ImTable> table)
{
    SmArchiveTable entry;
    entry.m_table = std::move(table);
    entry.m_slice = NmTimeStamp::CmTimeSlice(Latest, Earliest);
    entry.Fill(entry.m_table->GetColumnInformation());
    entry.m_name = entry.m_table->GetName();
    return entry;
}

// Columns ending up at 10 to 50 and 5 to 40 give the slice 5 to 50; a skipped column leaves no
// trace in either the map or the slice.
void SmArchiveTable::Fill(const NmInterface::ImTable::column_information_t& information)
{
    for (const auto& [name, column] : information)
    {
        if (!column.m_hasRecords || !column.m_firstRecord.IsValid() || !column.m_lastRecord.IsValid())
            continue;
        m_columns[name] = SmArchiveColumnInfo{column.m_firstRecord, column.m_firstRecordMetaData, column.m_lastRecord,
                                              column.m_lastRecordMetaData};
        m_slice.SetBegin(std::min(m_slice.GetBegin(), column.m_firstRecord.GetBegin()));
        m_slice.SetEnd(std::max(m_slice.GetEnd(), column.m_lastRecord.GetEnd()));
    }
}

const SmArchiveColumnInfo* SmArchiveTable::FindColumn(const NmCommon::cistring_t& column) const
{
    const auto found = m_columns.find(column);
    return found == m_columns.end() ? nullptr : &found->second;
}

// An address tells banks apart only while they exist, so the number must not be kept beyond the
// bank's life.
uint64_t GetBankIdentity(NmInterface::ImTable& table)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(table.GetStorageBank().get()));
}
} // namespace NmDatabase
