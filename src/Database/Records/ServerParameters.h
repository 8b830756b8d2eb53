#pragma once

#include <cstddef>
#include <cstdint>

namespace NmDatabase
{
// The database's storage parameters, handed to every column bank, index object and block: the
// limits that end a block, preallocation and truncation of block files, and the largest single
// read and write of block and index file streams. A plain 136-byte block: the database
// configuration holds it by value as its leading part, and the table defaults travel as it is.
// Block settings come in three groups by column type: types 0 and 1, types 2 and 3, type 4.
struct SmServerParameters
{
    static constexpr size_t ColumnGroups = 3;

    struct SmBlockStreamSizes
    {
        uint64_t m_blockReadSize = 0;
        uint64_t m_blockWriteSize = 0;
    };

    uint64_t m_maxBlockDataSize = 16777216;
    uint64_t m_maxRecordsPerBlock = 2000;
    bool m_truncateBlockFiles = true;
    bool m_preallocateBlockFiles = true;
    uint64_t m_blockPreallocationSize[ColumnGroups] = {16777216, 16777216, 16777216};
    // Read by the server, not by the column store.
    uint32_t m_serverValue = 512;
    SmBlockStreamSizes m_blockStreamSizes[ColumnGroups] = {};
    uint64_t m_indexReadSize = 0;
    uint64_t m_indexWriteSize = 0;
    // Read by the server, not by the column store.
    uint64_t m_serverSizes[2] = {0, 0};

    // The settings group of a column type; unknown types use the last group.
    static size_t GroupOfColumnType(uint32_t columnType)
    {
        if (columnType <= 1)
            return 0;
        return columnType <= 3 ? 1 : 2;
    }
};

static_assert(sizeof(SmServerParameters) == 136, "the table defaults block is 136 bytes");

// The server's pools of background workers and the order their queues hand out tasks in (0 first
// in, first out; 1 round robin).
struct SmThreadPoolSettings
{
    uint64_t m_deleteTablePoolSize = 2;
    uint64_t m_lowPriorityArchivePoolSize = 1;
    uint64_t m_highPriorityArchivePoolSize = 4;
    uint32_t m_archiveQueueStrategy = 1;
    uint32_t m_deleteQueueStrategy = 1;
};
} // namespace NmDatabase
