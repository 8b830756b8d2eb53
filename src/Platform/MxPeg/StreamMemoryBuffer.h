#pragma once

#include "Platform/MxPeg/MxmObject.h"

#include <cstdint>

namespace mx
{
// The parser's byte source over caller memory: attached, never copied; the caller keeps the bytes
// alive while they are attached.
class StreamMemoryBuffer : public mxmObject
{
public:
    void activate() { m_active = true; }
    void attach(const uint8_t* data, int32_t size);
    // The bytes attached.
    int32_t size() const { return m_size; }
    // Bytes remain that the parser has not taken.
    bool hasData() const { return m_position < m_size; }
    // Whether exactly these bytes are attached.
    bool holds(const uint8_t* data, int32_t size) const { return m_data == data && m_size == size; }
    void reset();

    const uint8_t* next() const { return m_data + m_position; }
    int32_t remaining() const { return m_size - m_position; }
    void take(int32_t count) { m_position += count; }

private:
    const uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_position = 0;
    bool m_active = false;
};
} // namespace mx
