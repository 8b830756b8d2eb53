#pragma once

#include <cstdint>

// The byte streams the JPEG codec reads and writes.
namespace UIC
{
class BaseStream
{
public:
    using TStatus = int;
    static constexpr TStatus StatusOk = 0;
    static constexpr TStatus StatusFail = 1;

    virtual ~BaseStream() = default;
    virtual TStatus Size(uint64_t& size) = 0;
    virtual TStatus Position(uint64_t& position) = 0;
};

// The encoder writes a whole JPEG file through Write, front to back.
class BaseStreamOutput : public BaseStream
{
public:
    // Appends `count` bytes; `written` tells how many were taken (0 on failure).
    virtual TStatus Write(const void* data, uint64_t count, uint64_t& written) = 0;
    virtual TStatus Seek(int64_t offset, int origin) = 0;
};
} // namespace UIC
