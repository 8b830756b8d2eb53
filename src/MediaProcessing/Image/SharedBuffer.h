#pragma once

#include "Primitives/Thread/CriticalSection.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// One plane's pixel memory, shared by the allocators whose planes refer to it. Only the
// reference count is locked (by the buffer's own section): writers separate themselves through
// MakePrivate before they write. At least 128 spare bytes follow the data, for kernels that read
// a little past a row.
class CmSharedBuffer
{
public:
    // A buffer with a count of 1 whose data start at a multiple of `alignment` (32 when 0).
    // Throws std::bad_alloc when the memory cannot be had or size + 128 + alignment reaches 2^31 - 1.
    static CmSharedBuffer* Create(uint64_t size, uint64_t alignment);
    // A buffer with a count of 1 over `size` bytes at `data` that `owner` keeps alive; at least 128
    // readable bytes must follow them. The memory stays its owner's: the buffer counts as shared,
    // so a writer always gets a private copy.
    static CmSharedBuffer* Wrap(const uint8_t* data, uint64_t size, std::shared_ptr<const void> owner);

    CmSharedBuffer(const CmSharedBuffer&) = delete;
    CmSharedBuffer& operator=(const CmSharedBuffer&) = delete;

    uint8_t* GetData() const { return m_data; }
    uint64_t GetSize() const { return m_size; }
    uint64_t GetAlignment() const { return m_alignment; }

    void AddReference();
    // Drops one reference; the last one frees the buffer.
    void Release();
    bool IsShared() const;
    // This buffer when no one else refers to it; otherwise a private copy of all its bytes with a
    // count of 1, and this buffer loses the caller's reference.
    CmSharedBuffer* MakePrivate();

private:
    CmSharedBuffer(uint8_t* raw, uint8_t* data, uint64_t size, uint64_t alignment);
    ~CmSharedBuffer();
    bool IsSharedLocked() const { return m_count > 1 || m_owner != nullptr; }

    mutable NmThread::CmCriticalSection m_lock;
    uint32_t m_count = 1;
    uint8_t* m_raw;
    uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_alignment;
    std::shared_ptr<const void> m_owner; // set for wrapped memory, which m_raw then does not hold
};
} // namespace NmMediaProcessing
