#pragma once

#include "Toolkits/Framework/Core/Data.h"

namespace NmToolkit
{
// An item that carries a media payload (a coded frame, an audio or metadata packet) inside its
// data block: for packets, the bytes after the header. An empty payload may report a pointer
// just past the header with size 0.
class ImMediaData : public ImData
{
public:
    virtual uint64_t GetMediaBodySize() const = 0;
    virtual const uint8_t* GetMediaBodyPointer() const = 0;
};
} // namespace NmToolkit
