#pragma once

#include <cstdint>

namespace NmDatabase::NmInterface
{
// Where a table keeps its recent records before they are committed.
enum pre_buffer_mode_t : uint32_t
{
    pre_buffer_none = 0,
    pre_buffer_disk = 1,
    pre_buffer_memory = 2,
};
} // namespace NmDatabase::NmInterface
