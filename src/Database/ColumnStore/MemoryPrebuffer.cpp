/*
 * Copies the records offered while the table buffers into batches and hands them over when a
 * commit comes; outside buffering they go straight through. AddRecords makes one batch per offer,
 * with the time it covers, and trims old batches against the new one's end. Commit drops what
 * ended too early, writes the rest in order of arrival through one cursor and then passes the
 * commit on to the table.
 */
#include "Database/ColumnStore/MemoryPrebuffer.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Error.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
NmTimeStamp::CmTimeStamp Now()
{
    uint64_t ticks = 0;
    NmPlatform::CmClock::GetSystemTimeAsFileTime(ticks);
    return NmTimeStamp::CmTimeStamp::FromTicks(ticks);
}
} // namespace

void CmMemoryPrebuffer::DropEndingBefore(const NmTimeStamp::CmTimeStamp& limit)
{
    // Only the front is looked at, so a batch that ended earlier but arrived behind a later one
    // stays until that one goes.
    while (!m_batches.empty() && m_batches.front()->m_slice.GetEnd() < limit)
        m_batches.pop_front();
}

void CmMemoryPrebuffer::AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names,
                                   const records_t& records, bool removeOutdated)
{
    if (!m_table.IsBuffering())
    {
        CmPreBufferBase::AddRecords(cursor, names, records, removeOutdated);
        return;
    }
    auto batch = std::make_unique<SmPreBufferedRecords>();
    batch->m_names = names;
    for (const SmRecordToAdd& offered : records)
    {
        if (offered.m_record == nullptr)
            continue;
        const NmTimeStamp::CmTimeSlice slice = offered.m_record->GetTimeSlice();
        if (batch->m_records.empty())
            batch->m_slice = slice;
        else
        {
            batch->m_slice.SetBegin(std::min(batch->m_slice.GetBegin(), slice.GetBegin()));
            batch->m_slice.SetEnd(std::max(batch->m_slice.GetEnd(), slice.GetEnd()));
        }
        batch->m_records.emplace_back(std::make_unique<CmRecord>(*offered.m_record, true), offered.m_flag);
    }
    if (batch->m_records.empty())
        return;
    // Trimming before the push means that an offer never drops its own batch. With 5 s to keep and
    // an end at 17.5 the limit is 12.5: a batch ending at 11.5 goes, one ending at 12.5 stays.
    DropEndingBefore(batch->m_slice.GetEnd() - m_keep);
    m_batches.push_back(std::move(batch));
}

bool CmMemoryPrebuffer::Commit(const NmTimeStamp::CmTimeStamp& t)
{
    NmTimeStamp::CmTimeStamp from = t;
    // Starting from now means that a commit that writes runs from now at the latest, even if every
    // written batch begins in the future.
    NmTimeStamp::CmTimeStamp earliest = Now();
    DropEndingBefore(t);
    bool written = false;
    if (!m_batches.empty())
    {
        NmInterface::ImTable::write_cursor_handle_t cursor = nullptr;
        bool opened = false;
        try
        {
            cursor = m_table.OpenTableWriteCursor();
            opened = true;
            while (!m_batches.empty())
            {
                const SmPreBufferedRecords& batch = *m_batches.front();
                earliest = std::min(earliest, batch.m_slice.GetBegin());
                records_t records;
                for (const auto& [record, flag] : batch.m_records)
                    records.push_back(SmRecordToAdd{record.get(), flag});
                Write(cursor, batch.m_names, records, true);
                // The record pointers handed to Write point into this batch, so it may go only
                // after the write.
                m_batches.pop_front();
                written = true;
            }
            // Cleared before the close, so that a close that throws is not repeated in the
            // handler.
            opened = false;
            m_table.CloseTableWriteCursor(cursor);
        }
        catch (const NmError::CmError&)
        {
            if (opened)
                m_table.CloseTableWriteCursor(cursor);
            m_batches.clear();
            throw;
        }
        if (earliest != t)
            from = earliest;
    }
    const bool committed = m_table.CommitRecords(from, false, written);
    return committed || written;
}

void CmMemoryPrebuffer::SetTimeToKeep(const NmTimeStamp::CmTimeSpan& keep)
{
    // The shorter span is measured from the newest batch's end, not from the clock.
    if (keep < m_keep && !m_batches.empty())
        DropEndingBefore(m_batches.back()->m_slice.GetEnd() - keep);
    m_keep = keep;
}
} // namespace NmDatabase
