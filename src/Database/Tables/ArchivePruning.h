#pragma once

#include "Database/Records/PruningSettings.h"
#include "Database/Records/Record.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/Signature.h"

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmDatabase
{
class CmReadCursor;
class CmTableColumn;
class ImArchiveProgressCallback;
namespace NmInterface
{
class ImTable;
}

// One archive run that copies a table column by column and record by record, thinning out the
// media column as the pruning settings say and signing the signature records again over the
// records that were kept. The media column goes first, so every slice pruned from it is known
// before a signature record is signed again. Neither table's lock is held from one record to
// the next: each table, column and cursor call takes its own. One thread at a time.
class CmArchivePruning
{
public:
    using slices_t = Signatures::CmSignature::SliceSet;

    CmArchivePruning(const SmPruningSettings& settings, const Signatures::CmCertificate& certificate,
                     ImArchiveProgressCallback& progress);

    // Copies every column of `source` that holds a record into a new column of `destination`,
    // holding both tables open meanwhile.
    // "Operation cancelled!" when the callback stops the run; a column that exists already in the
    // destination fails with the column error of its creation. Errors pass unchanged.
    void CopyColumns(NmInterface::ImTable& source, NmInterface::ImTable& destination);

    const slices_t& GetPrunedSlices() const { return m_prunedSlices; }

    // A record of the first sub-record alone, taking its time slice, meta data 0; the slices of
    // the later sub-records join `pruned`.
    static std::unique_ptr<CmRecord> PruneMediaRecord(const CmRecord& record, slices_t& pruned);
    // The record's own slice without sub-records, else every sub-record's.
    static void CollectPrunedSlices(const CmRecord& record, slices_t& pruned);
    // Moves the cursor over the records that begin before `pruneTime`, collecting their slices;
    // past the last record the cursor stands on none. Returns how many it skipped.
    static uint64_t SkipRecordsBefore(const NmTimeStamp::CmTimeStamp& pruneTime, CmReadCursor& cursor,
                                      slices_t& pruned);
    // pruneTime + k * interval for the largest k >= 1 that is not later than `begin`, or
    // pruneTime + interval when even that is later: the grid keeps its origin.
    static NmTimeStamp::CmTimeStamp NextPruneTime(const NmTimeStamp::CmTimeStamp& pruneTime,
                                                  const NmTimeStamp::CmTimeSpan& interval,
                                                  const NmTimeStamp::CmTimeStamp& begin);
    // The last point of the grid pruneTime + k * interval (k >= 0) that is not later than
    // `begin`; pruneTime itself when `begin` is earlier.
    static NmTimeStamp::CmTimeStamp GridPointAtOrBefore(const NmTimeStamp::CmTimeStamp& pruneTime,
                                                        const NmTimeStamp::CmTimeSpan& interval,
                                                        const NmTimeStamp::CmTimeStamp& begin);
    // The signature record signed again over its hashes of kept records, chained to `lastHash`,
    // which then becomes the new signature's hash; null (and `lastHash` unchanged) when every
    // hash was pruned. A source signature that does not verify is refused: "Verification of
    // signature failed", so a tampered source never gets a fresh, valid signature.
    static std::unique_ptr<CmRecord> ResignSignatureRecord(const CmRecord& record, std::string& lastHash,
                                                           const Signatures::CmCertificate& certificate,
                                                           const slices_t& pruned);

private:
    void CopyOpenColumns(NmInterface::ImTable& source, NmInterface::ImTable& destination);
    void CopyColumn(NmInterface::ImTable& source, const std::string& name, CmTableColumn& sourceColumn,
                    CmReadCursor& cursor, NmInterface::ImTable& destination);

    SmPruningSettings m_settings;
    Signatures::CmCertificate m_certificate;
    ImArchiveProgressCallback& m_progress;
    slices_t m_prunedSlices;
    std::string m_lastHash;
};
} // namespace NmDatabase
