#pragma once

// The vector instruction sets of the processor we run on, for kernels that pick their lanes at
// run time (functions compiled with target attributes, so the library still runs on processors
// without them). The processor is asked once. Other processors than x86-64 have neither.
#if defined(__x86_64__)
// Marks a function that uses AVX2 instructions; it runs only where HasAvx2() said yes.
#define QM_AVX2 __attribute__((target("avx2")))
#endif

namespace NmPlatform::NmIppDetail
{
inline bool HasSsse3()
{
#if defined(__x86_64__)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);
    return has;
#else
    return false;
#endif
}

inline bool HasAvx2()
{
#if defined(__x86_64__)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return has;
#else
    return false;
#endif
}
} // namespace NmPlatform::NmIppDetail
