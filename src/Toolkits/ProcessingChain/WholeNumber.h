#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

// Whole numbers from the numeric settings of chain elements, which are read as doubles, and the
// sums of times and spans computed from them. A setting may hold "inf", a negative or a huge
// number, so every conversion and sum stays inside the target type instead of wrapping.
namespace NmToolkit
{
// `value` truncated toward zero and held inside the limits of T. A negative value for an
// unsigned T gives its maximum, so that an element's check against an upper limit rejects it
// rather than taking a wrapped or zero value; NaN gives 0.
template <std::integral T> T ToWholeNumber(double value)
{
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(value);
    if constexpr (std::is_unsigned_v<T>)
    {
        if (whole < 0.0)
            return std::numeric_limits<T>::max();
    }
    else if (whole <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    // The maximum of a 64-bit type rounds up to 2^64 or 2^63 as a double: compare with >=.
    if (whole >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(whole);
}

// a + b and a - b, held at the limits of int64_t.
inline int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

inline int64_t SaturatingSubtract(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
} // namespace NmToolkit
