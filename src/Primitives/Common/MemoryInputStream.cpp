#include "Primitives/Common/MemoryInputStream.h"

#include <algorithm>
#include <cstring>

namespace NmCommon
{
CmMemoryInputStream::CmMemoryInputStream(const void* data, uint64_t size, uint64_t maximumReadSize)
    : m_data(static_cast<const uint8_t*>(data))
    , m_size(data != nullptr ? size : 0)
    , m_maximumReadSize(std::max<uint64_t>(maximumReadSize, 1))
{
}

uint64_t CmMemoryInputStream::Read(void* buffer, uint64_t size, stream_mode_t)
{
    const uint64_t count = std::min({size, m_size - m_position, m_maximumReadSize});
    if (count == 0)
        return 0;
    std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    return count;
}
} // namespace NmCommon
