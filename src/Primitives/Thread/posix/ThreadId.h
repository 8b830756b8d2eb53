#pragma once

#include <unistd.h>

#include <cstdint>

namespace NmThread
{
// The calling thread's kernel identifier, read once per thread; never 0.
inline uint32_t CurrentThreadIdOS()
{
    static thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}
} // namespace NmThread
