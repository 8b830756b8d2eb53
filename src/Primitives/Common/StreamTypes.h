#pragma once

#include <cstdint>

namespace NmCommon
{
// The common base of the byte-stream contracts: the blocking behaviour a caller asks for one
// `Read` or `Write`. It is a virtual base of both directions, so a stream that reads and writes
// holds it once.
class ImStreamTypes
{
public:
    using stream_mode_t = uint32_t;

    // Use the stream's own current mode.
    static constexpr stream_mode_t mode_default = 0;
    // Wait until at least one byte can be transferred.
    static constexpr stream_mode_t mode_blocking = 1;
    // Transfer what can be transferred now, possibly nothing.
    static constexpr stream_mode_t mode_non_blocking = 2;

protected:
    ImStreamTypes() = default;
    ~ImStreamTypes() = default;
};
} // namespace NmCommon
