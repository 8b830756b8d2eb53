/*
 * Holds the table's column banks together with a running account of bytes and time in m_usage, and
 * rebuilds or marks the table directory. Column banks are created with this object as their parent
 * and with the shared lock, so their changes come back through AllocateFileSpace, FreeFileSpace
 * and ExtendTimeRange, which update m_usage before telling the storage bank. Bytes are a running
 * sum that must be given back in the amounts charged, whereas the time range can be derived again
 * from the columns by RemoveTimeSlice. Because the lock is re-entrant, methods here call one
 * another while already holding it.
 */
#include "Database/Banks/TableBank.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Core/Logger.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <utility>

// The table bank's column banks, its byte and time accounting, and its directory structure and
// markers.
namespace NmDatabase
{
CmColumnBank& CmTableBank::CreateColumnBank(const std::string& name, ILogger* logger)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        VoidLogger quiet;
        // The factory finishes before push_back runs, so a column that fails to open leaves no
        // entry behind. The vector holds pointers, so the returned reference survives later growth
        // of the vector and ends only with the column bank itself.
        m_columnBanks.push_back(CmColumnBank::CreateAndOpen(m_directory, name, m_lock, *this, IsWritable(),
                                                            logger != nullptr ? *logger : quiet));
        return *m_columnBanks.back();
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error creating new sub bank!", error);
    }
}

CmColumnBank& CmTableBank::CreateNewColumnBank(const std::string& name, const SmServerParameters& settings)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        m_columnBanks.push_back(CmColumnBank::CreateNew(m_directory, name, m_lock, *this, IsWritable(), settings));
        return *m_columnBanks.back();
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error creating new sub bank!", error);
    }
}

void CmTableBank::AddColumnFromCache(const std::string& name, const SmColumnCacheInformation& cacheInformation)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        m_columnBanks.push_back(
            CmColumnBank::CreateFromCache(m_directory, name, m_lock, *this, IsWritable(), cacheInformation));
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error adding " + name + " in " + m_directory.GetPath(), error);
    }
}

CmColumnBank& CmTableBank::OpenColumnBankFromDisk(const std::string& name, uint64_t size)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // There is no wrapping here, unlike in the other ways of adding a column: a failure reaches
    // the caller with its own text.
    m_columnBanks.push_back(CmColumnBank::CreateOpened(m_directory, name, m_lock, *this, IsWritable(), size));
    return *m_columnBanks.back();
}

std::unique_ptr<CmColumnBank> CmTableBank::RemoveColumnBank(const std::string& name, bool destroy)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        auto found = m_columnBanks.begin();
        while (found != m_columnBanks.end() && NmCommon::CompareNoCase((*found)->GetName().c_str(), name.c_str()) != 0)
            ++found;
        if (found == m_columnBanks.end())
            throw NmError::CmError(QM_LOCATION, "No such bank!");
        // From here until the erase below, the vector entry is a null pointer. Nothing in between
        // may loop over m_columnBanks, as RemoveTimeSlice does, since those loops dereference each
        // entry.
        std::unique_ptr<CmColumnBank> bank = std::move(*found);
        // Copied now because the object may be destroyed before its directory is deleted.
        const std::string path = bank->GetPath();
        bank->DropIndexImages();
        // The column's bytes are given back while this bank is still its parent and still has its
        // storage bank, so both totals can follow.
        bank->FreeAllFileSpace();
        bank->SetWritable(false);
        m_columnBanks.erase(found);
        if (destroy)
        {
            bank->MarkClosed();
            bank.reset();
        }
        NmTimeStamp::CmTimeStamp minimum;
        NmTimeStamp::CmTimeStamp maximum;
        minimum.InitFromConstant(1);
        maximum.InitFromConstant(2);
        // Runs after the erase, so the range is extended only by the remaining columns and the
        // removed one no longer contributes. The storage bank is told in the same call.
        RemoveTimeSlice(NmTimeStamp::CmTimeSlice(minimum, maximum));
        // The directory goes without the lock: deleting many files must not stall the bank.
        {
            // The list and the accounting are settled before the lock is given up, so other
            // threads see the table without this column while its files are still going. If the
            // deletion throws, the column is already out of the list.
            NmThread::CmCriticalSectionScope unlocked(m_lock, false);
            CmDatabaseStorage::RemoveFolderIfExistsWithRetry(path);
        }
        // Null when `destroy` was set, since the object was reset above.
        return bank;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error removing sub bank!", error);
    }
}

void CmTableBank::KeepIndexImages(bool keep)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const auto& bank : m_columnBanks)
    {
        if (keep)
            bank->KeepIndexImages();
        else
            bank->DropIndexImages();
    }
}

void CmTableBank::DeleteColumnBanks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Drops the objects only: this method deletes no directory and leaves m_usage as it is.
    m_columnBanks.clear();
}

std::vector<std::unique_ptr<CmColumnBank>> CmTableBank::TakeColumnBanks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // The bank is left with an empty list, and ownership passes to the caller. The columns were
    // created with this bank as their parent, and its accounting is not changed here.
    return std::exchange(m_columnBanks, {});
}

void CmTableBank::SetWritable(bool writable)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_storage->SetWritable(writable);
    for (const auto& bank : m_columnBanks)
        bank->SetWritable(writable);
}

CmTableBank::column_banks_t CmTableBank::GetColumnBanks()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // A snapshot of non-owning pointers: later additions do not show up in it, and a pointer
    // dangles once its column bank has been destroyed.
    column_banks_t banks;
    for (const auto& bank : m_columnBanks)
        banks.push_back(bank.get());
    return banks;
}

void CmTableBank::DetachFromStorageBank()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Cleared before SetWritable, so that nothing the switch sets off can reach the storage bank
    // any more.
    m_parent = nullptr;
    SetWritable(false);
}

ImStorageBank* CmTableBank::GetStorageBank()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_parent;
}

void CmTableBank::GetEncryption(SmTableEncryption& encryption)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    encryption.m_encryptionAlgorithm = m_settings.m_encryptionAlgorithm;
    // Without encryption the password and the size keep whatever the caller's structure held, so
    // callers must look at the algorithm first.
    if (m_settings.m_encryptionAlgorithm == 0)
        return;
    encryption.m_password = m_password;
    encryption.m_sizeToEncrypt = m_settings.m_sizeToEncrypt;
}

void CmTableBank::AllocateFileSpace(uint64_t bytes, bool propagate)
{
    if (bytes == 0)
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_usage.AddSize(bytes);
    // With `propagate` false only the table's own total grows, for bytes the storage bank is not
    // to be told about. FreeFileSpace has no such choice and reports whatever it subtracts.
    if (propagate && m_parent != nullptr)
        m_parent->TableAllocatedFileSpace(bytes);
}

void CmTableBank::FreeFileSpace(uint64_t bytes)
{
    if (bytes == 0)
        return;
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_usage.SubtractSize(bytes);
    if (m_parent != nullptr)
        m_parent->TableFreedFileSpace(bytes);
}

void CmTableBank::ExtendTimeRange(const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_usage.Extend(slice);
    if (m_parent != nullptr)
        m_parent->TableTimeRangeExtended();
}

void CmTableBank::RemoveTimeSlice(const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // The removed slice may still be covered by some column, so the range is widened again by the
    // columns that have one. For example, with columns at 10-20 and 15-25 and a table range of
    // 10-30, removing 10-30 and extending twice gives 10-25. Columns without a range are skipped
    // so that they cannot distort the result.
    m_usage.Remove(slice);
    for (const auto& bank : m_columnBanks)
        if (bank->HasTimeRange())
            m_usage.Extend(bank->GetTimeSlice());
    if (m_parent != nullptr)
        m_parent->TableTimeRangeRecalculated();
}

void CmTableBank::RecalculateTimeRange()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Removing the whole current range leaves just what the columns report, which is how the range
    // can shrink after a column lost data.
    RemoveTimeSlice(m_usage.GetTimeSlice());
}

NmTimeStamp::CmTimeSlice CmTableBank::GetTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_usage.GetTimeSlice();
}

NmTimeStamp::CmTimeStamp CmTableBank::GetBeginTime()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_usage.m_begin;
}

NmTimeStamp::CmTimeStamp CmTableBank::GetEndTime()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_usage.m_end;
}

NmTimeStamp::CmTimeSpan CmTableBank::GetTimeSpan()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_usage.GetTimeSpan();
}

bool CmTableBank::IsEmpty()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_usage.IsEmpty();
}

uint64_t CmTableBank::GetSize()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // The running total can fall below zero; callers then get 0 instead of a huge unsigned number.
    return ClampToNonNegative(m_usage);
}

void CmTableBank::ExchangeWith(CmTableBank& other)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto ownBytes = [](CmTableBank& bank)
    {
        NmThread::CmCriticalSectionScope otherScope(bank.m_lock, true);
        uint64_t columns = 0;
        for (const auto& column : bank.m_columnBanks)
            columns += column->GetUsedBytes();
        // What remains after the columns' bytes is what the table holds outside its column
        // directories.
        return bank.GetSize() - columns;
    };
    // Both amounts are read before either total changes. With 100 bytes here, 70 of them in
    // columns, and 50 in the other table, 45 of them in columns, a is 30 and b is 5; both tables
    // end at 75, and the sum stays 150.
    const uint64_t a = ownBytes(*this);
    const uint64_t b = ownBytes(other);
    FreeFileSpace(a);
    other.FreeFileSpace(b);
    AllocateFileSpace(b, true);
    other.AllocateFileSpace(a, true);
    // With columns present the time range follows from them, so only the bytes are exchanged.
    if (!m_columnBanks.empty())
        return;
    // Emptiness and ranges are saved first because the removals below wipe them. An empty table's
    // range is not passed on, so the receiving table stays empty too.
    const bool ownEmpty = IsEmpty();
    const bool otherEmpty = other.IsEmpty();
    const NmTimeStamp::CmTimeSlice ownRange = GetTimeSlice();
    const NmTimeStamp::CmTimeSlice otherRange = other.GetTimeSlice();
    RemoveTimeSlice(ownRange);
    other.RemoveTimeSlice(otherRange);
    if (!otherEmpty)
        ExtendTimeRange(otherRange);
    if (!ownEmpty)
        other.ExtendTimeRange(ownRange);
}

void CmTableBank::PrepareForRewrite()
{
    // Closing comes before the directory is removed, and the marker comes last because it is
    // written into the newly created directory.
    Close();
    CmDatabaseStorage::RemoveTableDirectory(m_directory);
    CmDatabaseStorage::CreateDirectoryWithRetry(m_directory);
    CmDatabaseStorage::MarkTableTemporaryWithRetry(m_directory);
}

void CmTableBank::RecreateStructure(const SmServerParameters& settings)
{
    CmDatabaseStorage::CreateDirectoryWithRetry(m_directory);
    const column_banks_t banks = GetColumnBanks();
    for (CmColumnBank* bank : banks)
        bank->MakeDirectory();
    // The columns give back their bytes and lose their time ranges before the table's own account
    // is reset. Otherwise RemoveTimeSlice below would extend the table again by their old ranges.
    for (CmColumnBank* bank : banks)
    {
        bank->FreeAllFileSpace();
        bank->ClearTimeRange();
    }
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        // Clears what is left once the columns' shares are gone, the bytes charged for files
        // outside the column directories.
        FreeFileSpace(GetSize());
        RemoveTimeSlice(m_usage.GetTimeSlice());
    }
    // Follows the reset, so that bytes charged for the new index files count from zero and are not
    // wiped with the old ones.
    for (CmColumnBank* bank : banks)
        bank->CreateEmptyIndexFiles(settings);
    WriteConfiguration();
}

bool CmTableBank::HasTemporaryMarker()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // The marker counts as present only when its path has this one status; any other result means
    // there is none.
    return NmFile::CmDirectory::GetStatusOfPath(
               NmFile::CmFile(m_directory.GetPath(), CmDatabaseStorage::TemporaryMarkerFileName).GetPath()) ==
           NmFile::DirectoryStatusOther;
}

void CmTableBank::SetTemporaryMarker()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    CmDatabaseStorage::MarkTableTemporary(m_directory);
}

void CmTableBank::RemoveTemporaryMarker()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    CmDatabaseStorage::UnmarkTableTemporary(m_directory);
}

void CmTableBank::WriteRepairMarker()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    CmDatabaseStorage::WriteRepairFile(m_directory,
                                       m_settings.m_archiveSource.empty() ? GetName() : m_settings.m_archiveSource);
}

void CmTableBank::TakeRepairMarker()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    CmDatabaseStorage::TakeRepairFile(m_directory);
}

bool CmTableBank::IsTemporaryMarkerName(const std::string& name)
{
    return NmCommon::CompareNoCase(name.c_str(), CmDatabaseStorage::TemporaryMarkerFileName) == 0;
}

bool CmTableBank::IsRepairMarkerName(const std::string& name)
{
    return NmCommon::CompareNoCase(name.c_str(), CmDatabaseStorage::RepairMarkerFileName) == 0;
}
} // namespace NmDatabase
