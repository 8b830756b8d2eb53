#include "Database/Tables/ArchivePruning.h"

#include "Database/Tasks/ArchiveProgressCallback.h"
#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <list>

namespace NmDatabase
{
namespace
{
const NmCommon::cistring_t MediaColumnName = "7ea9b53b-749e-420b-891b-43b238f6144e";
constexpr uint32_t MediaColumnType = 1;
constexpr uint32_t SignatureColumnType = 4;

[[noreturn]] void ThrowCancelled()
{
    throw NmError::CmError(QM_LOCATION, "Operation cancelled!");
}

// The cursor's record into `record`, which it enlarges or replaces only when the record does not
// fit; the caller's record stays its own when reading fails.
void FetchRecord(CmReadCursor& cursor, std::unique_ptr<CmRecord>& record)
{
    CmRecord* held = record.release();
    try
    {
        cursor.GetRecordReplacing(held);
    }
    catch (...)
    {
        record.reset(held);
        throw;
    }
    record.reset(held);
}

NmTimeStamp::CmTimeStamp BeginOf(CmReadCursor& cursor)
{
    NmTimeStamp::CmTimeSlice slice;
    cursor.GetTimeSlice(slice);
    return slice.GetBegin();
}
} // namespace

CmArchivePruning::CmArchivePruning(const SmPruningSettings& settings, const Signatures::CmCertificate& certificate,
                                   ImArchiveProgressCallback& progress)
    : m_settings(settings)
    , m_certificate(certificate)
    , m_progress(progress)
{
}

void CmArchivePruning::CopyColumns(NmInterface::ImTable& source, NmInterface::ImTable& destination)
{
    // A closed table names no columns: both stay open for the run, so a closed source is copied
    // whole rather than taken for an empty one.
    source.Open();
    try
    {
        destination.Open();
        try
        {
            CopyOpenColumns(source, destination);
        }
        catch (...)
        {
            destination.Close();
            throw;
        }
        destination.Close();
    }
    catch (...)
    {
        source.Close();
        throw;
    }
    source.Close();
}

void CmArchivePruning::CopyOpenColumns(NmInterface::ImTable& source, NmInterface::ImTable& destination)
{
    std::list<std::string> names = source.GetColumnNames();
    // The signature columns are signed again over what the media column kept.
    const auto media =
        std::find_if(names.begin(), names.end(), [](const std::string& name) { return name == MediaColumnName; });
    if (media != names.end())
        names.splice(names.begin(), names, media);
    const double count = static_cast<double>(names.size());
    uint64_t handled = 0;
    for (const std::string& name : names)
    {
        CmTableColumn* column = source.OpenTableColumn(NmCommon::cistring_t(name));
        CmReadCursor* cursor = nullptr;
        try
        {
            cursor = column->OpenReadCursor(false);
            if (cursor->MoveFirst())
                CopyColumn(source, name, *column, *cursor, destination);
        }
        catch (...)
        {
            if (cursor != nullptr)
                column->CloseReadCursor(cursor);
            source.CloseTableColumn(column);
            throw;
        }
        column->CloseReadCursor(cursor);
        source.CloseTableColumn(column);
        ++handled;
        if (!m_progress.SetProgress(static_cast<double>(handled) * 100.0 / count))
            ThrowCancelled();
    }
}

void CmArchivePruning::CopyColumn(NmInterface::ImTable& source, const std::string& name, CmTableColumn& sourceColumn,
                                  CmReadCursor& cursor, NmInterface::ImTable& destination)
{
    const uint32_t type = sourceColumn.GetColumnType();
    auto* created = destination.CreateTableColumnExclusively(NmCommon::cistring_t(name));
    auto* target = dynamic_cast<CmTableColumn*>(created);
    if (target == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "The archive table gave no column of its own!", 2);
    CmWriteCursor* writer = nullptr;
    std::unique_ptr<CmRecord> record;
    const auto finish = [&]
    {
        if (record != nullptr)
        {
            target->SetMetaDataOfLastRecord(record->GetMetaData());
            target->SetBeginOfLastRecord(record->GetBeginTime());
        }
        if (writer != nullptr)
            target->CloseWriteCursor(writer);
        destination.CloseTableColumn(target);
    };
    try
    {
        NmTimeStamp::CmTimeSlice first;
        cursor.GetTimeSlice(first);
        target->SetMetaDataOfFirstRecord(cursor.GetMetaData());
        target->SetEndOfFirstRecord(first.GetEnd());
        // No type-specific handling: the records are copied as the source holds them.
        writer = target->OpenPlainWriteCursor();
        NmTimeStamp::CmTimeStamp pruneTime = first.GetBegin();
        const bool intervalPruning = type == MediaColumnType && m_settings.m_interval.GetTicks() != 0;
        while (cursor.IsValid())
        {
            if (m_progress.IsCancelled())
                ThrowCancelled();
            FetchRecord(cursor, record);
            if (record == nullptr)
                throw NmError::CmError(QM_LOCATION, "The record is null");
            bool write = true;
            if (type == MediaColumnType && m_settings.m_keepFirstSubRecord && record->GetNumberOfSubRecords() > 1)
            {
                record = PruneMediaRecord(*record, m_prunedSlices);
            }
            else if (type == SignatureColumnType)
            {
                try
                {
                    record = ResignSignatureRecord(*record, m_lastHash, m_certificate, m_prunedSlices);
                }
                catch (const NmError::CmError& error)
                {
                    source.PostEvent(name, 4008, 2,
                                     "Signing records for new archive " + source.GetName() +
                                         " failed. Remaining signatures of table will not be generated!\n\n" +
                                         error.GetDescription());
                    break;
                }
                write = record != nullptr;
            }
            if (write)
                writer->AddRecord(*record, false, false, 0, false);
            if (!cursor.MoveNext())
                break;
            if (intervalPruning)
            {
                pruneTime = NextPruneTime(pruneTime, m_settings.m_interval, BeginOf(cursor));
                SkipRecordsBefore(pruneTime, cursor, m_prunedSlices);
                // After a gap longer than the interval the boundary lags behind the record kept
                // next; it follows that record on the grid, or the next record of the same
                // interval would be kept as well.
                if (cursor.IsValid())
                    pruneTime = GridPointAtOrBefore(pruneTime, m_settings.m_interval, BeginOf(cursor));
            }
        }
    }
    catch (...)
    {
        try
        {
            finish();
        }
        catch (const NmError::CmError&)
        {
            // The first failure is the one to report.
        }
        throw;
    }
    finish();
}

std::unique_ptr<CmRecord> CmArchivePruning::PruneMediaRecord(const CmRecord& record, slices_t& pruned)
{
    const auto& subRecords = record.GetSubRecords();
    const CmRecord& kept = subRecords.front();
    auto result = std::make_unique<CmRecord>(kept.GetRecordSize(), 0);
    result->AddSubRecord(kept);
    result->SetTimeSlice(kept.GetTimeSlice());
    result->SetMetaData(0);
    for (auto later = std::next(subRecords.begin()); later != subRecords.end(); ++later)
        pruned.insert(later->GetTimeSlice());
    return result;
}

void CmArchivePruning::CollectPrunedSlices(const CmRecord& record, slices_t& pruned)
{
    if (record.GetSubRecords().empty())
    {
        pruned.insert(record.GetTimeSlice());
        return;
    }
    for (const CmRecord& sub : record.GetSubRecords())
        pruned.insert(sub.GetTimeSlice());
}

uint64_t CmArchivePruning::SkipRecordsBefore(const NmTimeStamp::CmTimeStamp& pruneTime, CmReadCursor& cursor,
                                             slices_t& pruned)
{
    uint64_t skipped = 0;
    std::unique_ptr<CmRecord> record;
    while (BeginOf(cursor) < pruneTime)
    {
        FetchRecord(cursor, record);
        CollectPrunedSlices(*record, pruned);
        ++skipped;
        if (!cursor.MoveNext())
        {
            cursor.Invalidate();
            break;
        }
    }
    return skipped;
}

NmTimeStamp::CmTimeStamp CmArchivePruning::NextPruneTime(const NmTimeStamp::CmTimeStamp& pruneTime,
                                                         const NmTimeStamp::CmTimeSpan& interval,
                                                         const NmTimeStamp::CmTimeStamp& begin)
{
    NmTimeStamp::CmTimeStamp next = pruneTime + interval;
    while (!(begin < next + interval))
        next += interval;
    return next;
}

NmTimeStamp::CmTimeStamp CmArchivePruning::GridPointAtOrBefore(const NmTimeStamp::CmTimeStamp& pruneTime,
                                                               const NmTimeStamp::CmTimeSpan& interval,
                                                               const NmTimeStamp::CmTimeStamp& begin)
{
    if (begin < pruneTime || interval.GetTicks() <= 0)
        return pruneTime;
    const int64_t steps = (begin - pruneTime).GetTicks() / interval.GetTicks();
    return pruneTime + NmTimeStamp::CmTimeSpan::FromTicks(steps * interval.GetTicks());
}

std::unique_ptr<CmRecord> CmArchivePruning::ResignSignatureRecord(const CmRecord& record, std::string& lastHash,
                                                                  const Signatures::CmCertificate& certificate,
                                                                  const slices_t& pruned)
{
    const auto old = Signatures::CmSignature::CreateFromRecord(record);
    if (!old->VerifySignature())
        throw CmDatabaseError(QM_LOCATION, "Verification of signature failed", 0);
    Signatures::CmSignature signature;
    signature.SetSigningAlgorithm(old->GetSigningAlgorithm());
    signature.SetInitialHash(lastHash);
    if (signature.AddHashesExcept(*old, pruned) == 0)
        return nullptr;
    signature.SetFinal(old->IsFinal());
    std::string hash;
    signature.Sign(hash, certificate);
    auto result = std::make_unique<CmRecord>(signature.GetResult());
    lastHash = hash;
    return result;
}
} // namespace NmDatabase
