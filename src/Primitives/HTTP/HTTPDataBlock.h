#pragma once

#include "Primitives/HTTP/HTTPParser.h"

#include <cstdint>

namespace NmHTTP
{
// The data of a message body or of one chunk: a block of `capacity` bytes whose first `length`
// bytes are the content. The block is the caller's (external) or owned; owned blocks are arrays
// from new uint8_t[] and are freed when replaced and on destruction.
//
// A peer's length is checked against a maximum the caller can set before anything is read, and
// the block grows with the data as it arrives, so a length that the peer never fills costs no
// memory.
class CmHTTPDataBlock
{
public:
    static constexpr uint64_t DefaultMaximumLength = 256ull << 20;

    CmHTTPDataBlock() = default;
    CmHTTPDataBlock(const CmHTTPDataBlock&) = delete;
    CmHTTPDataBlock& operator=(const CmHTTPDataBlock&) = delete;
    ~CmHTTPDataBlock();

    // The block; with `detach` the caller takes an owned block over and frees it with delete[].
    uint8_t* GetData(bool detach)
    {
        if (detach)
            m_external = true;
        return m_data;
    }
    // Frees an owned block and uses `data` instead, owned when `takeOwnership` is set.
    void SetData(uint64_t length, uint64_t capacity, uint8_t* data, bool takeOwnership)
    {
        Replace(data, capacity, takeOwnership);
        m_length = length;
    }

    uint64_t GetLength() const { return m_length; }
    uint64_t GetCapacity() const { return m_capacity; }

    void SetMaximumLength(uint64_t length) { m_maximumLength = length; }
    uint64_t GetMaximumLength() const { return m_maximumLength; }

protected:
    // Reads exactly `length` bytes into the block: in place when it is large enough (whoever owns
    // it), otherwise into an owned block that grows as the bytes arrive and ends exactly `length`
    // bytes large. After a failure the length counts the bytes that did arrive.
    void ReceiveData(CmHTTPParser& parser, uint64_t length);
    // Reads exactly `length` bytes after the content, which is kept; the content as a whole is
    // bounded by the maximum. A full block is replaced by an owned one twice as large, so many
    // small pieces cost few copies. After a failure the length counts the bytes that did arrive.
    void AppendData(CmHTTPParser& parser, uint64_t length);
    void SetLength(uint64_t length) { m_length = length; }

private:
    // Reads from the end of the content up to `end`, growing a full block up to `limit`.
    void Fill(CmHTTPParser& parser, uint64_t end, uint64_t limit);
    void Replace(uint8_t* data, uint64_t capacity, bool owned)
    {
        if (!m_external && m_data != data)
            delete[] m_data;
        m_data = data;
        m_capacity = capacity;
        m_external = !owned;
    }

    bool m_external = true;
    uint64_t m_length = 0;
    uint64_t m_capacity = 0;
    uint8_t* m_data = nullptr;
    uint64_t m_maximumLength = DefaultMaximumLength;
};
} // namespace NmHTTP
