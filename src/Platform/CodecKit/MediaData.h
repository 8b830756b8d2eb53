#pragma once

#include "Platform/CodecKit/KitStatus.h"

#include <cstddef>
#include <cstdint>

namespace UMC
{
// A window on a caller's buffer: the data pointer moves forward as a decoder takes bytes. The
// frame tag and the times travel with the data to the picture decoded from it.
class MediaData
{
public:
    static constexpr uint32_t NoFrameTag = 0xFFFFFFFF;

    MediaData() = default;
    MediaData(const MediaData&) = default;
    MediaData& operator=(const MediaData&) = default;
    virtual ~MediaData() = default;

    // Attaches `size` bytes at `buffer` (not owned); the data starts at the buffer and is empty.
    Status SetBufferPointer(uint8_t* buffer, size_t size);
    // Refused without a buffer (StsNullPointer) or beyond its end (StsInvalidParams).
    virtual Status SetDataSize(size_t size);
    // Negative times are kept as they are; derived classes may refuse them.
    virtual Status SetTime(double start, double end);
    // Moves the data pointer `bytes` forward; more than the data holds is StsInvalidParams.
    Status MoveDataPointer(size_t bytes);

    uint8_t* GetBufferPointer() const { return m_buffer; }
    size_t GetBufferSize() const { return m_bufferSize; }
    uint8_t* GetDataPointer() const { return m_data; }
    size_t GetDataSize() const { return m_dataSize; }
    double GetStartTime() const { return m_start; }
    double GetEndTime() const { return m_end; }
    void SetFrameTag(uint32_t tag) { m_frameTag = tag; }
    uint32_t GetFrameTag() const { return m_frameTag; }

protected:
    uint8_t* m_buffer = nullptr;
    size_t m_bufferSize = 0;
    uint8_t* m_data = nullptr;
    size_t m_dataSize = 0;
    double m_start = -1.0;
    double m_end = -1.0;
    uint32_t m_frameTag = NoFrameTag;
};
} // namespace UMC
