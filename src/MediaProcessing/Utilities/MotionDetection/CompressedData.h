#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace NmMediaProcessing
{
// A byte block handed from the data compressor or a serialised grid to its consumer, who takes
// it over by moving it: the bytes in use, the bytes allocated, and the block with the deleter
// that matches its allocation.
struct SmCompressedData
{
    using deleter_t = std::function<void(uint8_t*)>;

    uint64_t m_size = 0;
    uint64_t m_capacity = 0;
    std::unique_ptr<uint8_t[], deleter_t> m_data;
};
} // namespace NmMediaProcessing
