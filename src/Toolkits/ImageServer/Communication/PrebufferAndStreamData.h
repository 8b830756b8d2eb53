#pragma once

#include "Primitives/Common/InputStream.h"

#include <cstdint>

namespace NmImageServer
{
// The bytes of a body that arrived with its header first, then the stream they came from.
class CmPrebufferAndStreamData : public NmCommon::ImInputStream
{
public:
    // `prebuffer` and `inner` are borrowed.
    CmPrebufferAndStreamData(const uint8_t* prebuffer, uint64_t length, NmCommon::ImInputStream* inner)
        : m_prebuffer(prebuffer)
        , m_length(length)
        , m_inner(inner)
    {
    }

    // From the prebuffer while it lasts (never both in one call), then the inner stream's Read.
    // A null buffer is an integrity error (code 2).
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    // How many prebuffered bytes have been read.
    uint64_t GetPosition() const { return m_position; }

private:
    const uint8_t* m_prebuffer;
    uint64_t m_length;
    uint64_t m_position = 0;
    NmCommon::ImInputStream* m_inner;
};
} // namespace NmImageServer
