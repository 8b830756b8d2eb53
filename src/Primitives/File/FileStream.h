#pragma once

#include "Primitives/Common/InputOutputStream.h"
#include "Primitives/File/InputFileStream.h"
#include "Primitives/File/OutputFileStream.h"

namespace NmFile
{
// A file opened for reading and writing. Every base is virtual, so the object holds one input
// part, one output part and one position, and can be handed out as any of its interfaces.
class ImFileStream : public virtual NmCommon::ImInputOutputStream,
                     public virtual ImInputFileStream,
                     public virtual ImOutputFileStream
{
public:
    ~ImFileStream() override = default;
};
} // namespace NmFile
