#pragma once

#include "Primitives/Common/OutputStream.h"
#include "Primitives/File/SeekableStream.h"

#include <cstdint>

namespace NmFile
{
// A writable stream with a position: a file opened for writing.
class ImOutputFileStream : public virtual NmCommon::ImOutputStream, public virtual ImSeekableStream
{
public:
    ~ImOutputFileStream() override = default;

    // Writes all `size` bytes from `offset` on, or throws as Write does; the position that Read
    // and Write use stays where it was.
    virtual void WriteAt(uint64_t offset, const void* buffer, uint64_t size) = 0;
};
} // namespace NmFile
