#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace NmDatabase
{
// Gathers the many short pieces of an element on the stack and hands them to a cache stream
// writer in few large writes. Most pieces are literals whose lengths are known when compiled, so
// a piece costs a small copy rather than a virtual call and a strlen. Nothing reaches the writer
// before Flush or a full batch; the owner flushes, also when it gives up on a failure, so what was
// gathered so far is in the writer as it would be without the batch.
class CmWriteBatch
{
public:
    static constexpr size_t Capacity = 4096;
    static constexpr size_t MaximumDigits = 20;

    explicit CmWriteBatch(ImCacheStreamWriter& writer)
        : m_writer(&writer)
    {
    }
    CmWriteBatch(const CmWriteBatch&) = delete;
    CmWriteBatch& operator=(const CmWriteBatch&) = delete;

    CmWriteBatch& operator<<(std::string_view text)
    {
        if (text.size() > Capacity - m_used)
            return WriteLong(text);
        std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
        m_used += text.size();
        return *this;
    }
    CmWriteBatch& operator<<(uint64_t value);
    // Room for `count` bytes, at most Capacity, written straight from the returned place; Commit
    // takes where the writing ended. Pieces whose lengths are known need no check each.
    char* Reserve(size_t count)
    {
        if (count > Capacity - m_used)
            Flush();
        return m_buffer.data() + m_used;
    }
    void Commit(const char* end) { m_used = static_cast<size_t>(end - m_buffer.data()); }
    // The decimal digits of `value` from `out`, which has room for MaximumDigits; returns the end.
    static char* WriteDecimal(char* out, uint64_t value);
    // The text up to its first zero byte or its end with the five XML special characters as
    // entities.
    void WriteEscaped(std::string_view text);
    void Flush();

private:
    CmWriteBatch& WriteLong(std::string_view text);

    ImCacheStreamWriter* m_writer;
    size_t m_used = 0;
    std::array<char, Capacity> m_buffer;
};
} // namespace NmDatabase
