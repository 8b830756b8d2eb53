#pragma once

#include "Primitives/Common/InputStream.h"

#include <cstdint>

namespace NmBitStream
{
// A byte input stream over memory the caller owns and keeps alive; the data is never freed.
// Only blocking reads are served: a non-blocking read throws CmBitStreamError code 0, a read
// before any data was set code 1. At the end of the data reads return 0.
class CmReadBuffer : public NmCommon::ImInputStream
{
public:
    CmReadBuffer(const void* data, uint64_t size);
    CmReadBuffer(const CmReadBuffer&) = delete;
    CmReadBuffer& operator=(const CmReadBuffer&) = delete;
    ~CmReadBuffer() override;

    // Replaces the data and starts reading it from its first byte.
    void SetData(const void* data, uint64_t size);

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_position = 0;
};
} // namespace NmBitStream
