/*
 * Manages the columns of a table and answers questions about their records and time ranges.
 * Columns live in m_columns under their names, and separate pointers mark the media, commit
 * sequence and signature columns, which are opened as soon as their objects are created. A column
 * handed out by a create or open call is open and has to be given back through CloseTableColumn. A
 * column deleted while still open moves to m_deletedColumns and is freed at its last close.
 * Methods that take m_lock call others that take it too, so the lock has to be re-enterable by the
 * thread that holds it.
 */
#include "Database/Tables/Table.h"

#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Tables/TableTime.h"
#include "Database/Tables/TableWriteCursor.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
// These are compared with the type a column bank reports. A column of another type gets no role
// pointer and is treated as plain data.
constexpr uint32_t MediaColumnType = 1;
constexpr uint32_t CommitSequenceColumnType = 3;
constexpr uint32_t SignatureColumnType = 4;
// GetColumnNames moves this column to the head of its list, so loops over that list visit it
// first.
const NmCommon::cistring_t FirstColumnName("7ea9b53b-749e-420b-891b-43b238f6144e");

std::string MissingColumn(const NmCommon::cistring_t& name)
{
    return "Table column '" + name.str() + "' does not exist!";
}

// Opens the column for the call and closes it again on success only, as the callers expect.
template <class Work> void WithOpenColumn(CmTable& table, const NmCommon::cistring_t& name, const Work& work)
{
    // An unknown name makes OpenTableColumn throw, so the pointer is never null when work receives
    // it.
    CmTableColumn* column = table.OpenTableColumn(name);
    work(*column);
    table.CloseTableColumn(*column);
}

// Spans from the first record's begin to the last record's end, gaps included. Callers have to
// test IsValid before using the result.
NmTimeStamp::CmTimeSlice TimeSliceOf(CmTableColumn& column)
{
    return NmTimeStamp::CmTimeSlice(column.GetFirstTimeSlice().GetBegin(), column.GetLastTimeSlice().GetEnd());
}
} // namespace

// Returns the existing object if the name is already known, leaving repairInfo untouched.
// Otherwise it builds the column on its bank, stores it in m_columns and records its role.
CmTableColumn& CmTable::CreateColumnObject(const std::string& name, CmColumnBank& columnBank, SmRepairInfo& repairInfo)
{
    const auto found = m_columns.find(name);
    if (found != m_columns.end())
        return *found->second;
    auto column =
        std::make_unique<CmTableColumn>(this, columnBank, columnBank, m_settings, &columnBank, GetBufferedTimeSpan());
    // Taken before the move below. Moving the unique_ptr does not move the column itself, so the
    // reference stays good once m_columns owns it.
    CmTableColumn& created = *column;
    m_columns.emplace(name, std::move(column));
    CmTableColumn** role = nullptr;
    switch (columnBank.GetColumnType())
    {
    case MediaColumnType: role = &m_mediaColumn; break;
    case CommitSequenceColumnType: role = &m_commitSequenceColumn; break;
    case SignatureColumnType: role = &m_signatureColumn; break;
    default: break;
    }
    if (role != nullptr)
    {
        *role = &created;
        // A role column takes one open reference at creation, independent of any caller. A later
        // open and close by a caller therefore does not shut it.
        created.Open(repairInfo);
    }
    return created;
}

CmTableColumn& CmTable::CreateNewColumn(const NmCommon::cistring_t& name)
{
    // Comes first so that an open cursor stops the call before a column bank has been created.
    ValidateNoCursorsOpen();
    CmColumnBank& columnBank = m_bank->CreateNewColumnBank(name.str(), *m_settings);
    SmRepairInfo repairInfo;
    return CreateColumnObject(name.str(), columnBank, repairInfo);
}

// Compares addresses with the role pointers. The media column counts as data; a role that is not
// filled is null and matches no real column. Callers use this to decide which columns may buffer.
bool CmTable::IsDataColumn(const CmTableColumn* column) const
{
    return column != m_commitSequenceColumn && column != m_signatureColumn;
}

// The caller must hold m_lock. An existing column is simply opened, even with cursors open; only a
// new one goes through the cursor check in CreateNewColumn.
CmTableColumn* CmTable::CreateAndOpenTableColumn_Internal(const NmCommon::cistring_t& name)
{
    const auto found = m_columns.find(name);
    CmTableColumn& column = found != m_columns.end() ? *found->second : CreateNewColumn(name);
    column.Open();
    // A column that joins while the table buffers must buffer too, or its records would be
    // committed ahead of those in the other columns.
    if (m_buffering && IsDataColumn(&column))
        column.BeginBufferingRecords();
    return &column;
}

NmInterface::ImTableColumn* CmTable::CreateTableColumn(const NmCommon::cistring_t& columnName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return CreateAndOpenTableColumn_Internal(columnName);
}

// The lookup and the creation happen under one hold of the lock, so no other thread taking it can
// add the same name in between. An existing column is an error here, where CreateTableColumn would
// just open it.
NmInterface::ImTableColumn* CmTable::CreateTableColumnExclusively(const NmCommon::cistring_t& columnName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_columns.find(columnName) != m_columns.end())
        throw CmTableColumnError(QM_LOCATION, "Table column '" + columnName.str() + "' already exist!", 4);
    return CreateAndOpenTableColumn_Internal(columnName);
}

// Creates the columns without handing them out: each is closed again at once. Role columns stay
// open through the reference taken at their creation.
void CmTable::CreateTableColumns(const column_names_t& columnNames)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const NmCommon::cistring_t& name : columnNames)
        CloseTableColumn(CreateTableColumn(name));
}

// Names that already exist are skipped altogether, without the open and close that
// CreateTableColumns would give them.
void CmTable::CreateMissingTableColumns(const column_names_t& columnNames)
{
    for (const NmCommon::cistring_t& name : columnNames)
        if (m_columns.find(name) == m_columns.end())
            CloseTableColumn(CreateTableColumn(name));
}

// An empty list of names yields true.
bool CmTable::HasTableColumns(const column_names_t& columnNames)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const NmCommon::cistring_t& name : columnNames)
        if (m_columns.find(name) == m_columns.end())
            return false;
    return true;
}

NmInterface::ImTableColumn* CmTable::OpenTableColumn(const std::string& columnName)
{
    return OpenTableColumn(NmCommon::cistring_t(columnName));
}

CmTableColumn* CmTable::OpenTableColumn(const NmCommon::cistring_t& columnName)
{
    // Discarded on return; callers that want to know about repairs use the overload that takes
    // their own object.
    SmRepairInfo repairInfo;
    return OpenTableColumn(columnName, repairInfo);
}

// Opens the column, with one retry after a fatal error, and joins it to the buffering if the table
// buffers. On failure no open reference is left behind by the buffering step, and the caller sees
// a CmTableColumnError whatever NmError was raised below.
CmTableColumn* CmTable::OpenTableColumn(const NmCommon::cistring_t& columnName, SmRepairInfo& repairInfo)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        const auto found = m_columns.find(columnName);
        if (found == m_columns.end())
            throw CmTableColumnError(QM_LOCATION, MissingColumn(columnName), 5);
        CmTableColumn& column = *found->second;
        try
        {
            column.Open(repairInfo);
        }
        catch (const NmError::CmError&)
        {
            // Only a fatal error of the column is worth handling and retrying; for anything else a
            // second attempt is not made.
            if (!column.HasFatalError())
                throw;
            column.HandleFatalError();
            // The single retry. If it fails as well, the error leaves this handler and is wrapped
            // by the outer one.
            column.Open(repairInfo);
        }
        if (m_buffering && IsDataColumn(&column))
        {
            try
            {
                column.BeginBufferingRecords();
            }
            catch (const NmError::CmError&)
            {
                // The open above succeeded, so its reference has to be given back before the error
                // goes on; the caller gets no column to close.
                column.Close();
                throw;
            }
        }
        return &column;
    }
    catch (const CmTableColumnError&)
    {
        // Passed on unchanged so that a missing column keeps its code 5 and is not wrapped as a
        // general open error with code 10.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error opening '" + columnName.str() + "'!", 10, error);
    }
}

void CmTable::CloseTableColumn(NmInterface::ImTableColumn* column)
{
    // The cast gives null for a null pointer or for a column of another class, and the pointer
    // overload ignores null.
    CloseTableColumn(dynamic_cast<CmTableColumn*>(column));
}

void CmTable::CloseTableColumn(CmTableColumn* column)
{
    if (column != nullptr)
        CloseTableColumn(*column);
}

// Gives back one open reference. If that was the last one and the column had been deleted
// meanwhile, the column and its bank are destroyed here, so the caller must not touch the
// reference afterwards.
void CmTable::CloseTableColumn(CmTableColumn& column)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    column.Close();
    // Another holder still has the column open, so a deleted column has to live on until that
    // holder closes it.
    if (column.IsOpen())
        return;
    for (auto deleted = m_deletedColumns.begin(); deleted != m_deletedColumns.end(); ++deleted)
        if (deleted->first.get() == &column)
        {
            // The column first: it still writes its files through its bank.
            deleted->first.reset();
            deleted->second.reset();
            m_deletedColumns.erase(deleted);
            // The erase has invalidated the iterator, so the loop must not go on.
            return;
        }
}

// Clears the role pointers that refer to this column, which would otherwise dangle once it is
// freed. It also makes the table fall back to its other answers, for example HasRecords then asks
// the remaining columns.
void CmTable::ForgetRole(const CmTableColumn* column)
{
    for (CmTableColumn** role : {&m_mediaColumn, &m_commitSequenceColumn, &m_signatureColumn})
        if (*role == column)
            *role = nullptr;
}

// Removes the column from m_columns at once, but frees it at once only if nobody has it open.
// Otherwise it waits with its bank in m_deletedColumns for the last CloseTableColumn.
void CmTable::DeleteTableColumn(const NmCommon::cistring_t& columnName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        const auto found = m_columns.find(columnName);
        if (found == m_columns.end())
            throw CmTableColumnError(QM_LOCATION, MissingColumn(columnName), 5);
        // Checked before anything is changed: with a cursor open, the column stays in the table,
        // active and with its role.
        ValidateNoCursorsOpen();
        CmTableColumn& column = *found->second;
        column.Deactivate();
        // A copy of the name, because in the first branch the column is gone by the time its bank
        // is removed.
        const std::string bankName = column.GetColumnBank()->GetName();
        ForgetRole(&column);
        if (!column.IsOpen())
        {
            std::unique_ptr<CmTableColumn> freed = std::move(found->second);
            m_columns.erase(found);
            // The column is destroyed before its bank is removed, in the same order as in
            // CloseTableColumn.
            freed.reset();
            m_bank->RemoveColumnBank(bankName, true);
        }
        else
        {
            // The bank leaves the table bank but is handed over alive, since the open column goes
            // on using it.
            std::unique_ptr<CmColumnBank> columnBank = m_bank->RemoveColumnBank(bankName, false);
            m_deletedColumns.emplace_back(std::move(found->second), std::move(columnBank));
            m_columns.erase(found);
        }
    }
    catch (const CmTableColumnError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION,
                                 "Error deleting column '" + columnName.str() + "' of table '" + GetDirectory() + "'!",
                                 11, error);
    }
}

// Cursor objects that exist but are closed do not count. Adding or deleting a column calls this,
// so the set of columns does not change under an open cursor.
void CmTable::ValidateNoCursorsOpen()
{
    bool open = m_writeCursor != nullptr && m_writeCursor->IsOpen();
    for (const auto& cursor : m_readCursors)
        open = open || cursor->IsOpen();
    if (open)
        throw CmTableColumnError(QM_LOCATION, "There are open cursors.", 5);
}

uint32_t CmTable::GetColumnType(const NmCommon::cistring_t& columnName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_columns.find(columnName);
    if (found == m_columns.end())
        throw CmTableColumnError(QM_LOCATION, MissingColumn(columnName), 5);
    return found->second->GetColumnType();
}

// Returns copies in the order of m_columns, apart from FirstColumnName, which goes to the front.
// Callers may open and close columns while walking the list.
std::list<std::string> CmTable::GetColumnNames()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    std::list<std::string> names;
    for (const auto& [name, column] : m_columns)
    {
        if (name == FirstColumnName)
            names.push_front(name.str());
        else
            names.push_back(name.str());
    }
    return names;
}

void CmTable::GetDataFiles(const NmTimeStamp::CmTimeSlice& slice, std::list<NmFile::CmFile>& files)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        for (const auto& [name, column] : m_columns)
        {
            std::map<std::string, std::list<NmFile::CmFile>> byDirectory;
            column->GetDataFiles(slice, byDirectory);
            // Splicing moves the list nodes into the result without copying the files. The
            // grouping by directory is lost, as the caller wants one flat list.
            for (auto& [directory, list] : byDirectory)
                files.splice(files.end(), list);
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error getting data files of time slice in table!", 10, error);
    }
}

NmInterface::ImTable::column_information_t CmTable::GetColumnInformation()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    column_information_t information;
    const CmTableBank::column_banks_t banks = m_bank->GetColumnBanks();
    // There are no column objects but the banks exist, so their stored summaries answer without
    // creating any column.
    if (m_columns.empty() && !banks.empty())
    {
        for (CmColumnBank* bank : banks)
            information[bank->GetName()] = SmColumnInformation{bank->GetColumnSummary()};
        return information;
    }
    for (const auto& [name, column] : m_columns)
        information[name] = SmColumnInformation{column->GetColumnSummary()};
    return information;
}

// Opens each column and has it compute its summary, where GetColumnInformation takes the summary
// as it is kept.
NmInterface::ImTable::column_information_t CmTable::ComputeColumnInformation()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    column_information_t information;
    for (const std::string& name : GetColumnNames())
        WithOpenColumn(*this, name,
                       [&](CmTableColumn& column)
                       { information[name] = SmColumnInformation{column.ComputeColumnSummary()}; });
    return information;
}

// Appends to slices and only ever sets found to true, so the caller must start it at false and can
// collect over several calls. A column without a valid range leaves both alone.
void CmTable::GetTimeRangeOfColumn(const NmCommon::cistring_t& columnName, time_slices_t& slices, bool& found)
{
    WithOpenColumn(*this, columnName,
                   [&](CmTableColumn& column)
                   {
                       const NmTimeStamp::CmTimeSlice range = TimeSliceOf(column);
                       if (!range.IsValid())
                           return;
                       slices.push_back(range);
                       found = true;
                   });
}

void CmTable::GetTimeRangesOfColumn(const NmCommon::cistring_t& columnName, time_slices_t& outerSlices,
                                    time_slices_t& innerSlices, bool& found)
{
    WithOpenColumn(*this, columnName,
                   [&](CmTableColumn& column)
                   {
                       const NmTimeStamp::CmTimeSlice first = column.GetFirstTimeSlice();
                       const NmTimeStamp::CmTimeSlice last = column.GetLastTimeSlice();
                       const NmTimeStamp::CmTimeSlice outer(first.GetBegin(), last.GetEnd());
                       if (!outer.IsValid())
                           return;
                       outerSlices.push_back(outer);
                       // For a first record from 10 to 20 and a last one from 80 to 90, the outer
                       // slice is 10 to 90 and the inner one 20 to 80. Both lists grow together,
                       // so equal positions belong to the same column. With a single record from
                       // 10 to 20 the inner slice is built from 20 and 10.
                       innerSlices.emplace_back(first.GetEnd(), last.GetBegin());
                       found = true;
                   });
}

void CmTable::GetTimeRangeOfColumnInTimeSlice(const NmCommon::cistring_t& columnName,
                                              const NmTimeStamp::CmTimeSlice& slice, time_slices_t& slices, bool& found)
{
    WithOpenColumn(*this, columnName,
                   [&](CmTableColumn& column)
                   {
                       const NmTimeStamp::CmTimeSlice range = TimeSliceOf(column);
                       if (!range.IsValid())
                           return;
                       // With nothing appended yet there is no last slice to compare with: the
                       // range is the first answer, as for the table's own range.
                       if (range.Overlaps(slice) || slices.empty() || slice.GetEnd() > slices.back().GetEnd())
                       {
                           slices.push_back(range);
                           found = true;
                       }
                   });
}

NmTimeStamp::CmTimeSlice CmTable::ComputeTimeRange()
{
    // The bounds start inside out so that the first valid column replaces both. Columns of 10 to
    // 40 and 20 to 60 give 10 to 60. If no column has valid slices the result stays inverted,
    // which is why callers ask HasRecords first.
    NmTimeStamp::CmTimeStamp begin = NmTableTime::Latest();
    NmTimeStamp::CmTimeStamp end = NmTableTime::Earliest();
    for (const std::string& name : GetColumnNames())
        WithOpenColumn(*this, name,
                       [&](CmTableColumn& column)
                       {
                           const NmTimeStamp::CmTimeSlice first = column.GetFirstTimeSlice();
                           const NmTimeStamp::CmTimeSlice last = column.GetLastTimeSlice();
                           if (!first.IsValid() || !last.IsValid())
                               return;
                           if (first.GetBegin() < begin)
                               begin = first.GetBegin();
                           if (last.GetEnd() > end)
                               end = last.GetEnd();
                       });
    return NmTimeStamp::CmTimeSlice(begin, end);
}

void CmTable::GetTimeRange(bool useStoredRange, time_slices_t& slices, bool& found)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (useStoredRange)
    {
        // The stored range is passed on without asking for records, so found becomes true in this
        // mode even for an empty table.
        slices.push_back(GetTimeSlice());
        found = true;
        return;
    }
    if (!HasRecords())
        return;
    slices.push_back(ComputeTimeRange());
    found = true;
}

void CmTable::GetTimeRangeInTimeSlice(bool useStoredRange, const NmTimeStamp::CmTimeSlice& slice, time_slices_t& slices,
                                      bool& found)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    NmTimeStamp::CmTimeSlice range;
    if (useStoredRange)
        range = GetTimeSlice();
    else if (HasRecords())
        range = ComputeTimeRange();
    else
        return;
    // Remembered before the list may shrink, since the last test below still compares with the
    // former last slice.
    const bool hadLast = !slices.empty();
    const NmTimeStamp::CmTimeSlice last = hadLast ? slices.back() : NmTimeStamp::CmTimeSlice();
    // The asked slice begins after both the listed range and this one, so the listed one gives
    // way. With 10 to 20 listed, a range of 30 to 40 and a slice of 50 to 60, the list is emptied
    // and then receives 30 to 40.
    if (hadLast && slice.GetBegin() > last.GetEnd() && slice.GetBegin() > range.GetEnd())
        slices.pop_back();
    // For a computed range touching ends count as overlap: a slice from 40 to 50 meets a range
    // from 30 to 40. For the stored range the time slice's own Overlaps decides.
    const bool overlaps = useStoredRange ? range.Overlaps(slice)
                                         : slice.GetBegin() <= range.GetEnd() && slice.GetEnd() >= range.GetBegin();
    if (slices.empty() || overlaps || (hadLast && slice.GetEnd() > last.GetEnd()))
    {
        slices.push_back(range);
        found = true;
    }
}

// The media column speaks for the whole table when there is one; otherwise the range kept by the
// table bank is used.
NmTimeStamp::CmTimeSlice CmTable::GetTableTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_mediaColumn != nullptr)
        return m_mediaColumn->GetTimeSlice();
    return GetTimeSlice();
}

NmTimeStamp::CmTimeStamp CmTable::GetEndOfTimeSlice()
{
    return GetTableTimeSlice().GetEnd();
}

void CmTable::GetMediaColumnTimeSlices(std::list<NmTimeStamp::CmTimeSlice>& slices)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_mediaColumn == nullptr)
        return;
    // Walking the runs needs the column's own lock as well. It is taken after m_lock; taking the
    // two in the opposite order elsewhere could deadlock.
    NmThread::CmCriticalSectionScope columnScope(m_mediaColumn->GetCriticalSection(), true);
    // One slice per run, from its first record's begin to its last record's end, so gaps between
    // runs stay visible, unlike in GetTableTimeSlice.
    for (const SmTableColumnSlice& run : m_mediaColumn->GetTimeSlices().GetRuns())
        slices.emplace_back(run.m_firstRecord.GetBegin(), run.m_lastRecord.GetEnd());
}

void CmTable::SetColumnOption(uint64_t)
{
    // The column store keeps no option in its time-slice stores; nothing reads one.
}

bool CmTable::HasRecords()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // With a media column, that column alone decides: a table whose other columns hold records
    // still answers false while the media column has none.
    if (m_mediaColumn != nullptr)
        return m_mediaColumn->HasRecords();
    for (const auto& [name, column] : m_columns)
        if (column->HasRecords())
            return true;
    return false;
}

// The flag only matters with a media column. Without one, the table bank answers and the flag is
// not looked at.
bool CmTable::IsEmptyOfRecords(bool askColumnBank)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_mediaColumn != nullptr)
        return m_mediaColumn->IsEmpty(askColumnBank);
    return IsEmpty();
}

// For callers that do not have the table open. The reference taken by Open is given back on both
// the normal and the error path, so a table that was already open stays open.
bool CmTable::OpenAndCheckEmpty()
{
    Open();
    bool empty = false;
    try
    {
        empty = IsEmptyOfRecords(true);
    }
    catch (const NmError::CmError&)
    {
        Close();
        throw;
    }
    Close();
    return empty;
}

bool CmTable::HasFatalError()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Closed columns are passed over, so an error in one of them does not show here.
    for (const auto& [name, column] : m_columns)
        if (column->IsOpen() && column->HasFatalError())
            return true;
    return false;
}
} // namespace NmDatabase
