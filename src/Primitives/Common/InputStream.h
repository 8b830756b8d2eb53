#pragma once

#include "Primitives/Common/StreamTypes.h"

#include <cstdint>

namespace NmCommon
{
// A source of bytes: files, memory buffers, socket connections and the database's request
// streams all speak it, so a reader written against it works over any of them. A stream belongs
// to one thread at a time (a socket connection may be read on one thread and written on another).
// Failures are thrown as the implementation's own error; a failed call leaves the stream usable
// unless the implementation says otherwise.
class ImInputStream : public virtual ImStreamTypes
{
public:
    virtual ~ImInputStream() = default;

    // Copies at most `size` bytes into `buffer` and returns how many were copied. Fewer than
    // `size` is no error: a caller that needs exactly `size` calls again for the rest. Files and
    // memory return 0 at the end of their data and for a `size` of 0; a socket throws when the
    // peer closes. Streams without blocking behaviour ignore `mode`; callers without a wish pass
    // `mode_default`.
    virtual uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) = 0;
};
} // namespace NmCommon
