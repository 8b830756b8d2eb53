#pragma once

#include "Primitives/Common/InputStream.h"

#include <cstdint>
#include <limits>

namespace NmCommon
{
// A byte input stream over memory the caller owns and keeps alive. Reads return what is left and
// then 0. A read size limit hands the data out in pieces, the way a socket delivers it.
class CmMemoryInputStream : public ImInputStream
{
public:
    CmMemoryInputStream(const void* data, uint64_t size,
                        uint64_t maximumReadSize = std::numeric_limits<uint64_t>::max());
    CmMemoryInputStream(const CmMemoryInputStream&) = delete;
    CmMemoryInputStream& operator=(const CmMemoryInputStream&) = delete;
    ~CmMemoryInputStream() override = default;

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;

    uint64_t GetRemaining() const { return m_size - m_position; }

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_position = 0;
    uint64_t m_maximumReadSize;
};
} // namespace NmCommon
