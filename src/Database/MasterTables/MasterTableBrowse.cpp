/*
 * Answers the browsing questions about archives by handing each one to `m_archives` and returning
 * its answer unchanged. No reservation is taken and the live table is not looked up here, so
 * whatever the register must know of the live table arrives as arguments. Archives are reported by
 * name only, and opening one is a separate step through `OpenTable`.
 */
#include "Database/MasterTables/MasterTable.h"

namespace NmDatabase
{
std::string MasterTable::GetNextArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column,
                                                bool continuity, const NmTimeStamp::CmTimeStamp& time)
{
    return m_archives.GetNextArchiveOfColumn(name, column, continuity, time);
}

std::string MasterTable::GetPreviousArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column,
                                                    bool continuity, const NmTimeStamp::CmTimeStamp& time)
{
    return m_archives.GetPreviousArchiveOfColumn(name, column, continuity, time);
}

// The live table's slice and metadata come from the caller, because this method has no table at
// hand to read them from.
NmTimeStamp::CmTimeSlice MasterTable::GetSequenceTimeSlice(const std::string& name, const NmCommon::cistring_t& column,
                                                           const NmTimeStamp::CmTimeStamp& time, uint64_t metaData,
                                                           const NmTimeStamp::CmTimeSlice& liveSlice,
                                                           uint64_t liveMetaData)
{
    return m_archives.GetSequenceTimeSlice(name, column, time, metaData, liveSlice, liveMetaData);
}

std::string MasterTable::GetFirstArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column)
{
    return m_archives.GetFirstArchiveOfColumn(name, column);
}

std::string MasterTable::GetLastArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column)
{
    return m_archives.GetLastArchiveOfColumn(name, column);
}

std::string MasterTable::GetNearestArchiveOfColumn(const std::string& defaultName, const NmCommon::cistring_t& column,
                                                   const NmTimeStamp::CmTimeStamp& time,
                                                   const NmTimeStamp::CmTimeSlice& defaultSlice)
{
    return m_archives.GetNearestArchiveOfColumn(defaultName, column, time, defaultSlice);
}

std::string MasterTable::GetArchiveOfColumnAtOrBefore(const std::string& name, const NmCommon::cistring_t& column,
                                                      const NmTimeStamp::CmTimeStamp& time)
{
    return m_archives.GetArchiveOfColumnAtOrBefore(name, column, time);
}

std::string MasterTable::GetArchiveOfColumnAtOrAfter(const std::string& name, const NmCommon::cistring_t& column,
                                                     const NmTimeStamp::CmTimeStamp& time)
{
    return m_archives.GetArchiveOfColumnAtOrAfter(name, column, time);
}

// The table name is ignored: apart from the register's content, only the column and `liveFirst`
// decide the answer, so calls that differ in the name alone ask the same question.
bool MasterTable::IsColumnInTimeOrder(const std::string&, const NmCommon::cistring_t& column,
                                      const NmTimeStamp::CmTimeSlice& liveFirst)
{
    return m_archives.IsColumnInTimeOrder(column, liveFirst);
}

// One count serves the whole register, so a changed value does not tell which column or archive
// was affected.
uint64_t MasterTable::GetArchiveIndexChangeCount()
{
    return m_archives.GetIndexChangeCount();
}

// The name plays no part here either. `ranges` reaches the register as the caller left it, with
// nothing cleared on the way.
void MasterTable::GetArchiveRangesOfColumn(const std::string&, const NmCommon::cistring_t& column,
                                           std::vector<SmArchiveColumnRange>& ranges)
{
    m_archives.GetArchiveRangesOfColumn(column, ranges);
}
} // namespace NmDatabase
