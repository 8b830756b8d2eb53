#pragma once

// The vector instruction sets of the processor we run on, for kernels that pick their lanes at
// run time (functions compiled with target attributes). Cheap: the compiler's runtime reads the
// processor once and these calls test a bit of what it found.
namespace NmPlatform::NmIppDetail
{
inline bool HasSsse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

inline bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
} // namespace NmPlatform::NmIppDetail
