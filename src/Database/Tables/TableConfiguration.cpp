/*
 * Moves settings between a table, its bank and other tables, and keeps the bank's stored
 * statistics about the columns up to date. Buffer mode and time exist twice: as stored in the
 * bank, and as active in the table through SetPrebufferMode; code that changes settings has to
 * take care of both. The two statistics methods open each column, read its first and last record
 * and close it again, on errors too. The rest are mostly short queries passed on to the bank, with
 * m_lock guarding the flags the table keeps itself.
 */
#include "Database/Tables/Table.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Tables/TableTime.h"

#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
// The first and last committed record of the column into its column bank's statistics: the
// meta data of both, and with `times` the end of the first and the begin of the last.
void StoreFirstAndLast(CmTableColumn& column, bool times)
{
    // The false flag leaves buffered records out, so the statistics describe what has been
    // committed.
    CmReadCursor* cursor = column.OpenReadCursor(false);
    try
    {
        NmTimeStamp::CmTimeSlice slice;
        // In a column without committed records neither move succeeds and nothing is stored. With
        // a single record, both moves land on it and it supplies the first and the last values.
        if (cursor->MoveFirst())
        {
            column.SetMetaDataOfFirstRecord(cursor->GetMetaData());
            cursor->GetTimeSlice(slice);
            if (times)
                column.SetEndOfFirstRecord(slice.GetEnd());
        }
        if (cursor->MoveLast())
        {
            column.SetMetaDataOfLastRecord(cursor->GetMetaData());
            cursor->GetTimeSlice(slice);
            if (times)
                column.SetBeginOfLastRecord(slice.GetBegin());
        }
    }
    catch (const NmError::CmError&)
    {
        // The cursor must be closed on this path too: an open cursor makes
        // ValidateNoCursorsOpen-style checks fail and keeps the column in use.
        column.CloseReadCursor(cursor);
        throw;
    }
    column.CloseReadCursor(cursor);
}
} // namespace

// Applies just the fields that are set in the change and answers whether any of them altered
// something. The bank gets the stored settings first, then the table's own flags and the active
// prebuffer mode follow.
bool CmTable::ApplyConfiguration(const SmTableConfigurationChange& change)
{
    SmTableSettingsUpdate update;
    update.m_description = change.m_description;
    update.m_group = change.m_thirdText;
    update.m_preBufferMode = change.m_preBufferMode;
    update.m_bufferedTimeToKeep = change.m_bufferedSpan;
    bool changed = m_bank->UpdateSettings(update);
    if (change.m_firstFlag.has_value())
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        // Compared before the assignment below, since afterwards the old value is gone. Setting a
        // flag to the value it already has does not count as a change.
        changed = changed || m_archivePruning != change.m_firstFlag.value();
        m_archivePruning = change.m_firstFlag.value();
    }
    if (change.m_secondFlag.has_value())
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        changed = changed || m_localArchiving != change.m_secondFlag.value();
        m_localArchiving = change.m_secondFlag.value();
    }
    // A missing field is filled with the active value, because SetPrebufferMode takes both.
    // Changing the span alone thus keeps the current mode.
    const uint32_t mode = change.m_preBufferMode.has_value() ? change.m_preBufferMode.value() : GetPrebufferMode();
    const NmTimeStamp::CmTimeSpan span =
        change.m_bufferedSpan.has_value() ? change.m_bufferedSpan.value() : GetBufferedTimeSpan();
    // The call stands on the left so that it runs in every case; with changed first, a true value
    // would skip it.
    changed = SetPrebufferMode(mode, span) || changed;
    return changed;
}

// Takes over a complete set of settings, unlike ApplyConfiguration with its optional fields. The
// local archiving flag is not part of it and keeps its value.
void CmTable::ApplyBankConfiguration(const SmTableBankCacheInformation& cacheInformation, bool archivePruning,
                                     uint32_t passwordSelection, const std::string& encryptedPassword, bool signing,
                                     const SmEncryptionSettings& encryption)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const SmTableBankSettings& info = cacheInformation.m_info;
    m_bank->SetDescription(info.m_description);
    m_bank->SetGroup(info.m_group);
    m_bank->SetMetaDataMap(info.m_metaData);
    m_bank->SetPreBufferMode(info.m_preBufferMode);
    m_bank->SetBufferedTimeToKeep(info.m_bufferedTimeToKeep);
    // The bank setters above change the stored values; this makes the same mode and span active in
    // the table.
    SetPrebufferMode(info.m_preBufferMode, info.m_bufferedTimeToKeep);
    m_bank->SetEncryption(passwordSelection, encryptedPassword, encryption.m_password, encryption.m_algorithm,
                          encryption.m_sizeToEncrypt);
    m_bank->SetSigningAlgorithm(signing ? 2 : 0);
    m_archivePruning = archivePruning;
    // Written after the last setter, so that one write carries the whole set. The columns are
    // created after it.
    WriteConfiguration();
    // Left open: the table's last close frees them with the others.
    for (const SmColumnCacheInformation& column : cacheInformation.m_columns)
        CreateTableColumn(NmCommon::cistring_t(column.m_name));
}

// Reads everything from the other table before changing this one, so an error in a getter leaves
// this table as it was. Active and stored buffer settings are copied separately, since they may
// differ.
void CmTable::CopyConfigurationFrom(ImTable& other, const std::string& archiveSource)
{
    const SmEncryptionSettings encryption = other.GetEncryptionSettings();
    const uint32_t signing = other.GetSigningAlgorithm();
    const std::string encryptedPassword = other.GetPasswordEncrypted();
    const uint32_t selection = other.GetPasswordSelection();
    const NmTimeStamp::CmTimeSpan activeSpan = other.GetBufferedTimeSpan();
    const uint32_t activeMode = other.GetPrebufferMode();
    const NmTimeStamp::CmTimeSpan storedSpan = other.GetBufferTime();
    const uint32_t storedMode = other.GetBufferingMode();
    const std::map<std::string, std::string> metaData = other.GetMetaData();
    m_bank->SetMetaDataMap(metaData);
    m_bank->SetPreBufferMode(storedMode);
    m_bank->SetBufferedTimeToKeep(storedSpan);
    SetPrebufferMode(activeMode, activeSpan);
    m_bank->SetEncryption(selection, encryptedPassword, encryption.m_password, encryption.m_algorithm,
                          encryption.m_sizeToEncrypt);
    m_bank->SetSigningAlgorithm(signing);
    // Comes from the caller and not from the other table. A non-empty source turns this into an
    // archive table, as IsLiveTable shows. Unlike SetArchiveSource, this method does not call
    // WriteConfiguration.
    m_bank->SetArchiveSource(archiveSource);
}

void CmTable::SetArchiveSource(const std::string& archiveSource)
{
    m_bank->SetArchiveSource(archiveSource);
    WriteConfiguration();
}

void CmTable::WriteConfiguration()
{
    m_bank->WriteConfiguration();
}

void CmTable::WriteCacheInformation()
{
    m_bank->WriteConfigurationWithColumns();
}

SmTableBankSettings CmTable::GetConfiguration()
{
    return m_bank->GetCacheInformation();
}

SmTableBankCacheInformation CmTable::GetCacheInformation()
{
    return m_bank->GetCacheInformationWithColumns();
}

// Refreshes the times and meta data of the first and last record in each column. The table's own
// time range is not touched; RebuildCacheInformation does that part as well.
void CmTable::RefreshColumnCacheInformation()
{
    for (const std::string& name : GetColumnNames())
    {
        CmTableColumn* column = OpenTableColumn(NmCommon::cistring_t(name));
        try
        {
            StoreFirstAndLast(*column, true);
        }
        catch (const NmError::CmError&)
        {
            CloseTableColumn(*column);
            throw;
        }
        CloseTableColumn(*column);
    }
}

// Opens the table for the duration, gathering repairs in repairInfo, and rebuilds the statistics
// from the columns' contents. It goes by the bank's list of column banks, and the table is closed
// again whether or not an error occurs.
void CmTable::RebuildCacheInformation(SmRepairInfo& repairInfo)
{
    Open(repairInfo);
    try
    {
        for (CmColumnBank* columnBank : m_bank->GetColumnBanks())
        {
            CmTableColumn* column = OpenTableColumn(NmCommon::cistring_t(columnBank->GetName()), repairInfo);
            try
            {
                const NmTimeStamp::CmTimeSlice first = column->GetFirstTimeSlice();
                const NmTimeStamp::CmTimeSlice last = column->GetLastTimeSlice();
                // A column without records has no range to contribute, so the bank's time slice is
                // extended for filled columns only.
                if (column->GetNumberOfRecords(false) != 0)
                    columnBank->AddTimeSlice(NmTimeStamp::CmTimeSlice(first.GetBegin(), last.GetEnd()));
                column->SetBeginOfLastRecord(last.GetBegin());
                column->SetEndOfFirstRecord(first.GetEnd());
                // The two times were set just above from the column's slices, so only the meta
                // data is still to be fetched.
                StoreFirstAndLast(*column, false);
            }
            catch (const NmError::CmError&)
            {
                // Closes the column first and then rethrows to the outer handler, which closes the
                // table; both references are given back in the reverse order of opening.
                CloseTableColumn(*column);
                throw;
            }
            CloseTableColumn(*column);
        }
    }
    catch (const NmError::CmError&)
    {
        Close();
        throw;
    }
    Close();
}

void CmTable::RebuildColumnBanks()
{
    m_bank->RecreateStructure(*m_settings);
    m_bank->WriteConfiguration();
}

void CmTable::MarkTemporary()
{
    m_bank->SetTemporaryMarker();
}

void CmTable::UnmarkTemporary()
{
    m_bank->RemoveTemporaryMarker();
}

bool CmTable::IsMarkedTemporary()
{
    return m_bank->HasTemporaryMarker();
}

bool CmTable::IsOlderThan(const NmTimeStamp::CmTimeSpan& span)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Only a live table with local archiving can qualify, and an empty one never does, whatever
    // its end time says. The comparison is strict: at time 100 with a span of 30, an end of 60
    // counts as older and an end of 70 does not.
    return IsLiveTable() && m_localArchiving && !IsEmptyOfRecords(false) &&
           GetEndOfTimeSlice() < NmTableTime::Now() - span;
}

void CmTable::ExchangeBankContents(ImTable& other)
{
    m_bank->ExchangeWith(*other.GetBank());
}

// Forwarders to the table bank.
bool CmTable::IsWritable()
{
    return m_bank->IsWritable();
}

std::string CmTable::GetName()
{
    return m_bank->GetName();
}

std::string CmTable::GetDescription()
{
    return m_bank->GetDescription();
}

std::string CmTable::GetGroup()
{
    return m_bank->GetGroup();
}

// The mode stored in the bank. GetPrebufferMode gives the active one, and GetBufferTime and
// GetBufferedTimeSpan differ in the same way.
uint32_t CmTable::GetBufferingMode()
{
    return m_bank->GetPreBufferMode();
}

NmTimeStamp::CmTimeSpan CmTable::GetBufferTime()
{
    return m_bank->GetBufferedTimeToKeep();
}

std::map<std::string, std::string> CmTable::GetMetaData()
{
    return m_bank->GetMetaData();
}

std::string CmTable::GetArchiveSource()
{
    return m_bank->GetArchiveSource();
}

bool CmTable::IsEmpty()
{
    return m_bank->IsEmpty();
}

NmTimeStamp::CmTimeStamp CmTable::GetBeginTime()
{
    return m_bank->GetBeginTime();
}

NmTimeStamp::CmTimeStamp CmTable::GetEndTime()
{
    return m_bank->GetEndTime();
}

NmTimeStamp::CmTimeSlice CmTable::GetTimeSlice()
{
    return m_bank->GetTimeSlice();
}

NmTimeStamp::CmTimeSpan CmTable::GetDuration()
{
    // An empty table has a duration of zero; the bank is not asked for a time span in that case.
    return m_bank->IsEmpty() ? NmTimeStamp::CmTimeSpan() : m_bank->GetTimeSpan();
}

// Does not take m_lock; a caller that needs the size to agree with other table state has to hold
// it.
uint64_t CmTable::GetSizeUnlocked()
{
    return m_bank->GetSize();
}

NmFile::CmDirectory CmTable::GetDirectoryObject()
{
    return NmFile::CmDirectory(m_bank->GetPath());
}

std::string CmTable::GetDirectory()
{
    return m_bank->GetPath();
}

std::string CmTable::GetParentDirectory()
{
    return m_bank->GetBankPath();
}

std::shared_ptr<CmTableBank> CmTable::GetBank()
{
    return m_bank;
}

std::shared_ptr<CmStorageBank> CmTable::GetStorageBank()
{
    auto* storageBank = dynamic_cast<CmStorageBank*>(m_bank->GetStorageBank());
    // The pointer is aliased to an empty shared_ptr, so it owns nothing and its use count is 0.
    // Copies do not keep the storage bank alive, and holders must not use it beyond the bank's own
    // lifetime. Test it with a null check, not by its count.
    return storageBank != nullptr ? std::shared_ptr<CmStorageBank>(std::shared_ptr<CmStorageBank>(), storageBank)
                                  : std::shared_ptr<CmStorageBank>();
}

// A table whose bank belongs to no storage bank yields an empty string.
std::string CmTable::GetStorageId()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ImStorageBank* storageBank = m_bank->GetStorageBank();
    return storageBank != nullptr ? storageBank->GetId() : std::string();
}

// The archive source alone decides between live and archive, so every table is exactly one of the
// two, and setting a source changes the answer at once.
bool CmTable::IsLiveTable()
{
    return m_bank->IsArchiveSourceEmpty();
}

bool CmTable::IsArchiveTable()
{
    return !IsLiveTable();
}

bool CmTable::IsArchivePruningEnabled()
{
    // Both configuration methods write this flag under the same lock.
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_archivePruning;
}

bool CmTable::IsLocalArchivingEnabled()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_localArchiving;
}
} // namespace NmDatabase
