#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/File/SeekableStream.h"

namespace NmFile
{
// A readable stream with a position: a file opened for reading.
class ImInputFileStream : public virtual NmCommon::ImInputStream, public virtual ImSeekableStream
{
public:
    ~ImInputFileStream() override = default;
};
} // namespace NmFile
