#include "Primitives/Common/MemoryOutputStream.h"

#include <algorithm>

namespace NmCommon
{
CmMemoryOutputStream::CmMemoryOutputStream(uint64_t maximumWriteSize)
    : m_maximumWriteSize(maximumWriteSize)
{
}

uint64_t CmMemoryOutputStream::Write(const void* buffer, uint64_t size, stream_mode_t)
{
    const uint64_t count = std::min(size, m_maximumWriteSize);
    m_data.append(static_cast<const char*>(buffer), count);
    return count;
}
} // namespace NmCommon
