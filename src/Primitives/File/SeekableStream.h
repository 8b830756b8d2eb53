#pragma once

#include <cstdint>

namespace NmFile
{
// Positioning over a stream's underlying data. Reading and writing share the one position.
class ImSeekableStream
{
public:
    using seek_origin_t = uint32_t;

    static constexpr seek_origin_t seek_begin = 0;
    static constexpr seek_origin_t seek_current = 1;
    static constexpr seek_origin_t seek_end = 2;

    virtual ~ImSeekableStream() = default;

    // The current length of the data in bytes; the position is unchanged.
    virtual uint64_t GetSize() = 0;
    // Moves the position the next Read or Write uses. File streams take an unknown origin as
    // `seek_begin`.
    virtual void Seek(int64_t offset, seek_origin_t origin) = 0;
    // The current position in bytes from the start.
    virtual uint64_t GetStreamOffset() = 0;
};
} // namespace NmFile
