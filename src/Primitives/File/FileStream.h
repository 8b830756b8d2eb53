#pragma once

#include "Primitives/Common/InputOutputStream.h"
#include "Primitives/File/InputFileStream.h"
#include "Primitives/File/OutputFileStream.h"

#include <cstdint>

namespace NmFile
{
// A file opened for reading and writing. Every base is virtual, so the object holds one input
// part, one output part and one position, and can be handed out as any of its interfaces.
class ImFileStream : public virtual NmCommon::ImInputOutputStream,
                     public virtual ImInputFileStream,
                     public virtual ImOutputFileStream
{
public:
    // How a file is opened: whether it must exist, is created, or is emptied.
    using open_mode_t = uint32_t;
    static constexpr open_mode_t open_create_new = 0;        // create; fail when it exists
    static constexpr open_mode_t open_create_always = 1;     // create, or empty an existing file
    static constexpr open_mode_t open_existing = 2;          // open; fail when missing
    static constexpr open_mode_t open_always = 3;            // open, or create a missing file
    static constexpr open_mode_t open_truncate_existing = 4; // empty an existing file; fail when missing

    using access_t = uint32_t;
    static constexpr access_t access_read = 0;
    static constexpr access_t access_write = 1;
    static constexpr access_t access_read_write = 2;

    ~ImFileStream() override = default;
};
} // namespace NmFile
