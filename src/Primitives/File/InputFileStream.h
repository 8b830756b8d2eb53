#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/File/SeekableStream.h"

#include <cstdint>

namespace NmFile
{
// A readable stream with a position: a file opened for reading.
class ImInputFileStream : public virtual NmCommon::ImInputStream, public virtual ImSeekableStream
{
public:
    ~ImInputFileStream() override = default;

    // Up to `size` bytes from `offset` on, fewer only at the end of the file; the position that
    // Read and Write use stays where it was. Failures as Read's.
    virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) = 0;
};
} // namespace NmFile
