#pragma once

#include "Primitives/Common/InputOutputStream.h"

#include <cstdint>

namespace NmSocket
{
// One datagram: a buffer with a size, read and written as a byte stream. The positions only
// move forwards; receiving into it again resets them.
class CmDatagram : public NmCommon::ImInputOutputStream
{
public:
    // Owns a buffer of `capacity` bytes, empty.
    explicit CmDatagram(uint64_t capacity);
    // Borrows `buffer`, whose first `size` of `capacity` bytes are valid.
    CmDatagram(uint64_t size, uint64_t capacity, uint8_t* buffer);
    CmDatagram(const CmDatagram&) = delete;
    CmDatagram& operator=(const CmDatagram&) = delete;
    ~CmDatagram() override;

    // Copies what is left from the read position, at most `size` bytes; `mode` is ignored.
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    // Copies what fits from the write position, at most `size` bytes; `mode` is ignored.
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    void Flush() override {}

    uint64_t GetSize() const { return m_size; }
    uint64_t GetCapacity() const { return m_capacity; }
    uint8_t* GetData() const { return m_buffer; }
    // After a receive: `size` valid bytes, both positions at the start.
    void SetReceived(uint64_t size);

private:
    bool m_borrowed;
    uint64_t m_size = 0;
    uint64_t m_readPosition = 0;
    uint64_t m_writePosition = 0;
    uint64_t m_capacity;
    uint8_t* m_buffer;
};
} // namespace NmSocket
