#pragma once

#include "Primitives/Common/CiString.h"

#include <cstdint>
#include <vector>

namespace NmDatabase
{
class CmRecord;

// One record of an AddRecords batch: the record (the caller keeps it) and a flag handed
// unchanged to the column's writer.
struct SmRecordToAdd
{
    CmRecord* m_record = nullptr;
    uint8_t m_flag = 0;
};

// The longest an acknowledged record waits, in milliseconds, before its writer's checkpoint
// puts it on the disk: the write cursor makes the checkpoint in AddRecords once this long has
// passed since the last one, and the server's timer every this long for the last records before
// a pause.
constexpr uint64_t RecordFlushInterval = 200;

// Appends records to several columns of one table in one call, the columns named by the ids the
// cursor hands out. Failures throw the implementation's error; records appended before a failure
// stay appended.
class ImTableWriteCursor
{
public:
    // One record per id, in the same order; the batch flag goes to every column's writer.
    virtual void AddRecords(const std::vector<NmCommon::cistring_t>& columnIds,
                            const std::vector<SmRecordToAdd>& records, uint8_t batchFlag) = 0;

protected:
    ~ImTableWriteCursor() = default;
};
} // namespace NmDatabase
