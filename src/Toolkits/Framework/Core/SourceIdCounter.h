#pragma once

#include <cstdint>

namespace NmToolkit
{
// The ids a renderer hands out to its sources: 1, 2, ... up to the largest signed 32-bit value,
// then 1 again. Used by one thread at a time.
class CmSourceIdCounter
{
public:
    // `last` is the id handed out before; 0 for a new renderer.
    explicit constexpr CmSourceIdCounter(int32_t last = 0)
        : m_last(last)
    {
    }

    constexpr int32_t Next()
    {
        m_last = (m_last == INT32_MAX ? 0 : m_last) + 1;
        return m_last;
    }

private:
    int32_t m_last;
};
} // namespace NmToolkit
