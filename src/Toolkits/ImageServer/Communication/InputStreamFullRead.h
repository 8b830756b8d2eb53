#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <atomic>
#include <cstdint>

namespace NmImageServer
{
// Reads until a request is complete, from a stream that may give fewer bytes (or none) per
// read, while the peer is heard from and a stop flag stays clear: a request fails when the
// inner stream has given nothing for the time-out (on the monotonic clock), counted from the
// last bytes that came. Once a request has failed, every later one gives 0.
//
// With `anyBytes` a request is complete as soon as some bytes came: a reader that buffers ahead
// (the HTTP parser under a multipart body) then waits only for what the peer has sent.
class CmInputStreamFullRead : public NmCommon::ImInputStream
{
public:
    // `inner` and `stop` are borrowed.
    CmInputStreamFullRead(NmCommon::ImInputStream* inner, const std::atomic<uint8_t>* stop,
                          const NmTimeStamp::CmTimeSpan& timeout, bool anyBytes = false)
        : m_inner(inner)
        , m_stop(stop)
        , m_timeout(timeout)
        , m_anyBytes(anyBytes)
    {
    }

    // `size` bytes (or, with `anyBytes`, at least one); after the time-out the bytes done so
    // far, and 0 when the stop flag was seen. The inner stream's errors
    // pass unchanged; a null buffer is an integrity error (code 2).
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    bool HasFailed() const { return m_failed; }

private:
    NmCommon::ImInputStream* m_inner;
    const std::atomic<uint8_t>* m_stop;
    NmTimeStamp::CmTimeSpan m_timeout;
    bool m_anyBytes;
    bool m_failed = false;
};
} // namespace NmImageServer
