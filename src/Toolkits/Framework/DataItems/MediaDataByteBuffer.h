#pragma once

#include "Primitives/Common/CountedPtr.h"

#include <cstdint>

namespace NmToolkit
{
// A block of bytes that the image-server client's read threads fill and pass on in a counted
// pointer. The bytes come from new uint8_t[]: what Detach hands out may be given to a generic
// byte data packet, which frees its buffer that way.
class CmMediaDataByteBuffer
{
public:
    // `size` uninitialised bytes, behind `headroom` bytes of room in the same block (where a
    // packet header can be written later without moving the bytes); none (empty) for size 0.
    explicit CmMediaDataByteBuffer(uint64_t size, uint64_t headroom = 0);
    // Takes over `buffer` (from new uint8_t[], at least `size` bytes), which it frees.
    CmMediaDataByteBuffer(uint8_t* buffer, uint64_t size)
        : m_block(buffer)
        , m_buffer(buffer)
        , m_size(buffer != nullptr ? size : 0)
    {
    }
    CmMediaDataByteBuffer(const CmMediaDataByteBuffer&) = delete;
    CmMediaDataByteBuffer& operator=(const CmMediaDataByteBuffer&) = delete;
    virtual ~CmMediaDataByteBuffer();

    virtual uint64_t GetSize() const { return m_size; }
    virtual uint8_t* GetBuffer() { return m_buffer; }
    virtual const uint8_t* GetBuffer() const { return m_buffer; }
    // Hands the bytes to the caller, who frees them with delete[]; the buffer is empty then.
    // Bytes behind headroom are moved to the block's start first.
    virtual uint8_t* Detach();
    // Hands the whole block to the caller, who frees it with delete[]: the bytes begin
    // GetHeadroom() into it. The buffer is empty then.
    virtual uint8_t* DetachBlock();
    virtual bool IsEmpty() const { return m_buffer == nullptr; }
    uint64_t GetHeadroom() const { return static_cast<uint64_t>(m_buffer - m_block); }

private:
    uint8_t* m_block;
    uint8_t* m_buffer;
    uint64_t m_size;
};

using media_data_byte_buffer_ptr_t = NmCountedPtr::CmCountedPtrTSFast<CmMediaDataByteBuffer>;

// A buffer of `size` bytes behind `headroom`; for size 0 a pointer that holds no buffer.
media_data_byte_buffer_ptr_t MakeByteBuffer(uint64_t size, uint64_t headroom = 0);
} // namespace NmToolkit
