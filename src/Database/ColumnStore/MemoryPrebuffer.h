#pragma once

#include "Database/ColumnStore/PreBuffer.h"
#include "Database/Records/Record.h"

#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace NmDatabase
{
// The records of one offer while the table buffered: deep copies, so the caller may reuse its
// buffers, with the time they cover.
struct SmPreBufferedRecords
{
    NmTimeStamp::CmTimeSlice m_slice;
    CmPreBufferBase::names_t m_names;
    std::vector<std::pair<std::unique_ptr<CmRecord>, uint8_t>> m_records;
};

// Records offered while the table buffers are copied into memory, oldest batch first, and written
// only by a commit; batches older than the keep span are dropped as new ones come. The current
// time comes from Platform/Clock.
class CmMemoryPrebuffer : public CmPreBufferBase
{
public:
    using CmPreBufferBase::CmPreBufferBase;

    void AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names, const records_t& records,
                    bool removeOutdated) override;
    void DropBuffer() override { m_batches.clear(); }
    // Writes the batches that end at or after `t` and commits from the earliest written begin.
    // A failure drops every batch.
    bool Commit(const NmTimeStamp::CmTimeStamp& t) override;
    void Release() override { m_batches.clear(); }
    void SetTimeToKeep(const NmTimeStamp::CmTimeSpan& keep) override;
    size_t GetNumberOfBatches() const { return m_batches.size(); }

private:
    // Drops batches from the front while they end before `limit`.
    void DropEndingBefore(const NmTimeStamp::CmTimeStamp& limit);

    std::deque<std::unique_ptr<SmPreBufferedRecords>> m_batches;
};
} // namespace NmDatabase
