#pragma once

#include "Primitives/Common/StreamTypes.h"

#include <cstdint>

namespace NmCommon
{
// A sink of bytes; the counterpart of ImInputStream with the same threading and error rules.
class ImOutputStream : public virtual ImStreamTypes
{
public:
    virtual ~ImOutputStream() = default;

    // Hands at most `size` bytes to the stream and returns how many it took. A file takes all of
    // them or throws; a memory stream takes what fits; a socket as its connection says.
    virtual uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) = 0;

    // Pushes bytes the stream still holds towards their destination; streams that hold nothing
    // return at once.
    virtual void Flush() = 0;
};
} // namespace NmCommon
