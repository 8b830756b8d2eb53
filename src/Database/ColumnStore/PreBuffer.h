#pragma once

#include "Database/Core/ITable.h"
#include "Database/Core/ITableWriteCursor.h"

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <vector>

namespace NmDatabase
{
// How a table holds back the records offered while it buffers: not at all (this base, and
// CmNoPrebuffer, which drops them), on disk as the columns' buffered runs (CmDiskPrebuffer), or
// in memory until a commit writes them (CmMemoryPrebuffer). Everything goes through the owning
// table, which calls in under its own lock; a pre-buffer has no lock of its own. Errors of the
// table pass unchanged.
class CmPreBufferBase
{
public:
    using names_t = std::vector<NmCommon::cistring_t>;
    using records_t = std::vector<SmRecordToAdd>;

    CmPreBufferBase(NmInterface::ImTable& table, const NmTimeStamp::CmTimeSpan& keep);
    CmPreBufferBase(const CmPreBufferBase&) = delete;
    CmPreBufferBase& operator=(const CmPreBufferBase&) = delete;
    virtual ~CmPreBufferBase() = default;

    virtual void StartBuffering() {}
    // Writes the records to the columns through `cursor`, past the pre-buffer.
    virtual void AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names,
                            const records_t& records, bool removeOutdated);
    virtual void DropBuffer() {}
    // The table's commit from `t`; true when it reports a change.
    virtual bool Commit(const NmTimeStamp::CmTimeStamp& t);
    // Before the table replaces this pre-buffer.
    virtual void Release() {}
    virtual void SetTimeToKeep(const NmTimeStamp::CmTimeSpan& keep) { m_keep = keep; }
    NmTimeStamp::CmTimeSpan GetTimeToKeep() const { return m_keep; }

protected:
    // The table's own record addition; `fromBuffer` marks records a memory pre-buffer kept.
    void Write(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names, const records_t& records,
               bool fromBuffer);

    NmTimeStamp::CmTimeSpan m_keep;
    NmInterface::ImTable& m_table;
};

// Records offered while the table buffers are lost.
class CmNoPrebuffer : public CmPreBufferBase
{
public:
    using CmPreBufferBase::CmPreBufferBase;
    void AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names, const records_t& records,
                    bool removeOutdated) override;
};
} // namespace NmDatabase
