#pragma once

#include "Primitives/Common/OutputStream.h"

#include <cstdint>
#include <limits>
#include <string>

namespace NmCommon
{
// A byte output stream that collects everything written into a string it owns. A write size
// limit takes the bytes in pieces, the way a socket accepts them.
class CmMemoryOutputStream : public ImOutputStream
{
public:
    explicit CmMemoryOutputStream(uint64_t maximumWriteSize = std::numeric_limits<uint64_t>::max());
    CmMemoryOutputStream(const CmMemoryOutputStream&) = delete;
    CmMemoryOutputStream& operator=(const CmMemoryOutputStream&) = delete;
    ~CmMemoryOutputStream() override = default;

    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    void Flush() override {}

    const std::string& GetData() const { return m_data; }
    void Clear() { m_data.clear(); }

private:
    std::string m_data;
    uint64_t m_maximumWriteSize;
};
} // namespace NmCommon
