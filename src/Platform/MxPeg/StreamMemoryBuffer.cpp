/*
 * Sets and clears the memory the parser reads from, starting at its first byte.
 */
#include "Platform/MxPeg/StreamMemoryBuffer.h"

#include "Platform/MxPeg/MxmException.h"

namespace mx
{
void StreamMemoryBuffer::attach(const uint8_t* data, int32_t size)
{
    // Null is accepted with size 0, giving an empty source.
    if ((data == nullptr && size != 0) || size < 0)
        throw mxmException({"StreamMemoryBuffer", "invalid memory to attach"});
    m_data = data;
    m_size = size;
    m_position = 0;
}

void StreamMemoryBuffer::reset()
{
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
}
} // namespace mx
