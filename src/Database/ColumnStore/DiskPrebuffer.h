#pragma once

#include "Database/ColumnStore/PreBuffer.h"

namespace NmDatabase
{
// Records are written at once; while the table buffers, its columns count them as buffered runs
// until a commit, a clear or their outdating removes them. The keep span is the columns' too.
class CmDiskPrebuffer : public CmPreBufferBase
{
public:
    CmDiskPrebuffer(NmInterface::ImTable& table, const NmTimeStamp::CmTimeSpan& keep);

    void StartBuffering() override;
    void AddRecords(NmInterface::ImTable::write_cursor_handle_t cursor, const names_t& names, const records_t& records,
                    bool removeOutdated) override;
    void DropBuffer() override;
    // Clears the buffered records of an open table.
    void Release() override;
    // A shorter span removes what it outdates at once on an open table.
    void SetTimeToKeep(const NmTimeStamp::CmTimeSpan& keep) override;
};
} // namespace NmDatabase
