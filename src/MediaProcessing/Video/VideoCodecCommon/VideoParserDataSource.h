#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// A block of caller-owned bytes.
struct SmVideoParserDataSpan
{
    const uint8_t* data = nullptr;
    uint64_t length = 0;
};

// The input of a bitstream parser: one read-only byte sequence made of spans the caller owns.
// The caller keeps every appended span alive and unchanged while the source is read. A source
// belongs to one parse on one thread.
class ImVideoParserDataSource
{
public:
    virtual ~ImVideoParserDataSource() = default;

    // Forgets all spans.
    virtual void Clear() = 0;
    // Appends the span's bytes to the end of the sequence.
    virtual void Append(const SmVideoParserDataSpan& span) = 0;
    virtual void Append(const uint8_t* data, uint64_t length) = 0;
    // The byte at `position`; throws CmVideoParserError code 6 "Video-unit data ends before
    // expected" at or beyond the end.
    virtual uint8_t GetByte(uint64_t position) const = 0;
    // Total length in bytes.
    virtual uint64_t GetSize() const = 0;
};
} // namespace NmMediaProcessing
