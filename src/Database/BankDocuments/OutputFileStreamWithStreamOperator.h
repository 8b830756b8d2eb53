#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"
#include "Primitives/Common/OutputStream.h"

#include <array>
#include <cstdint>

namespace NmDatabase
{
// Turns a serialiser's many small writes into stream writes of up to `capacity` bytes, for the
// bank cache file, which can be too large to hold in memory. The destructor does not flush: the
// owner calls Flush before it lets the writer go, so a failed document is never completed.
class CmOutputFileStreamWithStreamOperator : public ImCacheStreamWriter
{
public:
    static constexpr uint64_t MaximumCapacity = 65536;

    // `stream` is not owned. A capacity above MaximumCapacity throws std::invalid_argument.
    CmOutputFileStreamWithStreamOperator(NmCommon::ImOutputStream& stream, uint64_t capacity);
    CmOutputFileStreamWithStreamOperator(const CmOutputFileStreamWithStreamOperator&) = delete;
    CmOutputFileStreamWithStreamOperator& operator=(const CmOutputFileStreamWithStreamOperator&) = delete;

    // Stream failures propagate; the pending bytes are then left as they were.
    void Write(const void* data, uint64_t count) override;
    void Flush();

private:
    NmCommon::ImOutputStream* m_stream;
    std::array<char, MaximumCapacity> m_buffer;
    uint64_t m_capacity;
    uint64_t m_used = 0;
};
} // namespace NmDatabase
