/*
 * Holds the caller's pointer and length for the decoder to read directly, so the position stays 0.
 */
#include "Platform/Jpeg/MemBuffInput.h"

namespace UIC
{
BaseStream::TStatus CMemBuffInput::Open(const uint8_t* buffer, int size)
{
    // Returning before the assignments keeps an earlier buffer open; size 0 is accepted.
    if (buffer == nullptr || size < 0)
        return StatusFail;
    m_data = buffer;
    m_length = static_cast<uint64_t>(size);
    return StatusOk;
}

BaseStream::TStatus CMemBuffInput::Close()
{
    m_data = nullptr;
    m_length = 0;
    return StatusOk;
}

BaseStream::TStatus CMemBuffInput::Size(uint64_t& size)
{
    size = m_length;
    return StatusOk;
}

BaseStream::TStatus CMemBuffInput::Position(uint64_t& position)
{
    position = 0;
    return StatusOk;
}
} // namespace UIC
