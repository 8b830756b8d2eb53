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
    // `size` uninitialised bytes; none (empty) for 0.
    explicit CmMediaDataByteBuffer(uint64_t size);
    // Takes over `buffer` (from new uint8_t[], at least `size` bytes), which it frees.
    CmMediaDataByteBuffer(uint8_t* buffer, uint64_t size)
        : m_buffer(buffer)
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
    virtual uint8_t* Detach();
    virtual bool IsEmpty() const { return m_buffer == nullptr; }

private:
    uint8_t* m_buffer;
    uint64_t m_size;
};

using media_data_byte_buffer_ptr_t = NmCountedPtr::CmCountedPtrTSFast<CmMediaDataByteBuffer>;

// A buffer of `size` bytes; for 0 a pointer that holds no buffer.
media_data_byte_buffer_ptr_t MakeByteBuffer(uint64_t size);
} // namespace NmToolkit
