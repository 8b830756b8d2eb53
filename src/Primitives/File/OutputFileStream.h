#pragma once

#include "Primitives/Common/OutputStream.h"
#include "Primitives/File/SeekableStream.h"

namespace NmFile
{
// A writable stream with a position: a file opened for writing.
class ImOutputFileStream : public virtual NmCommon::ImOutputStream, public virtual ImSeekableStream
{
public:
    ~ImOutputFileStream() override = default;
};
} // namespace NmFile
