#include "MediaProcessing/Image/SharedBuffer.h"

#include "MediaProcessing/IPP/IPPError.h"
#include "Platform/Ipp/IppMemory.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <new>
#include <utility>

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t kDefaultAlignment = 32;
constexpr uint64_t kSpareBytes = 128;
constexpr uint64_t kLargestBlock = 2147483647;
} // namespace

CmSharedBuffer* CmSharedBuffer::Create(uint64_t size, uint64_t alignment)
{
    if (alignment == 0)
        alignment = kDefaultAlignment;
    if (size >= kLargestBlock || alignment >= kLargestBlock || size + kSpareBytes + alignment >= kLargestBlock)
        throw std::bad_alloc();
    uint8_t* raw = ippsMalloc_8u(static_cast<int>(size + kSpareBytes + alignment));
    if (raw == nullptr)
        throw std::bad_alloc();
    // Alignments need not be powers of two.
    const auto address = reinterpret_cast<uintptr_t>(raw);
    uint8_t* data = raw + (alignment - address % alignment) % alignment;
    return new CmSharedBuffer(raw, data, size, alignment);
}

CmSharedBuffer* CmSharedBuffer::Wrap(const uint8_t* data, uint64_t size, std::shared_ptr<const void> owner)
{
    if (size >= kLargestBlock)
        throw std::bad_alloc();
    const auto address = reinterpret_cast<uintptr_t>(data);
    const uint64_t alignment = address % kDefaultAlignment == 0 ? kDefaultAlignment : 1;
    // Never written through: every writer gets a copy first.
    auto* buffer = new CmSharedBuffer(nullptr, const_cast<uint8_t*>(data), size, alignment);
    buffer->m_owner = std::move(owner);
    return buffer;
}

CmSharedBuffer::CmSharedBuffer(uint8_t* raw, uint8_t* data, uint64_t size, uint64_t alignment)
    : m_raw(raw)
    , m_data(data)
    , m_size(size)
    , m_alignment(alignment)
{
}

CmSharedBuffer::~CmSharedBuffer()
{
    if (m_raw != nullptr)
        ippsFree(m_raw);
}

void CmSharedBuffer::AddReference()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ++m_count;
}

void CmSharedBuffer::Release()
{
    bool last = false;
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        last = --m_count == 0;
    }
    // Nobody else refers to the buffer now, so its section may go.
    if (last)
        delete this;
}

bool CmSharedBuffer::IsShared() const
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return IsSharedLocked();
}

CmSharedBuffer* CmSharedBuffer::MakePrivate()
{
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        if (!IsSharedLocked())
            return this;
    }
    // Shared bytes are only read, so they are copied without the lock.
    CmSharedBuffer* copy = Create(m_size, m_alignment);
    // Every byte, also those outside a cropped region of the plane.
    if (const IppStatus status = ippsCopy_8u(m_data, copy->m_data, static_cast<int>(m_size)); status < 0)
    {
        delete copy;
        NmIPP::ThrowIPPStatus(status);
    }
    // The caller's reference goes; for wrapped memory it may be the last one.
    Release();
    return copy;
}
} // namespace NmMediaProcessing
