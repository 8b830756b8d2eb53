#pragma once

#include "Database/ColumnStore/BlockFileStorage.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace NmDatabase
{
class CmBlock;

// One record's bytes fetched from its block file with no lock held, so the table's other
// readers go on meanwhile. A block plans it under the column's lock (its stream, its version and
// the range); Read runs with no lock; the block's GetRecord, under the lock again, takes the
// bytes only when it is the same block at the same version, so they are the bytes its own read
// would give, and throws a failure of Read as its own read would have. Belongs to one thread.
class CmRecordPrefetch
{
public:
    bool IsPlanned() const { return m_block != nullptr; }
    // The planned read, once; lets the stream go after it.
    void Read();

private:
    friend class CmBlock;

    ImBlockFileStorage::stream_t m_stream;
    const CmBlock* m_block = nullptr;
    uint64_t m_version = 0;
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
    bool m_read = false;
    uint64_t m_got = 0;
    std::unique_ptr<uint8_t[]> m_bytes;
    std::exception_ptr m_failure;
};
} // namespace NmDatabase
