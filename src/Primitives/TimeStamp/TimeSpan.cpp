/*
 * Writes a span in words by taking whole units from the largest to the smallest and joining the
 * nonzero ones.
 */
#include "Primitives/TimeStamp/TimeSpan.h"

#include <vector>

namespace NmTimeStamp
{
std::string CmTimeSpan::GetAsString() const
{
    struct SmUnit
    {
        int64_t ticks;
        const char* singular;
        const char* plural;
    };
    static constexpr SmUnit units[] = {{TicksPerDay, " day", " days"},
                                       {TicksPerHour, " hour", " hours"},
                                       {TicksPerMinute, " minute", " minutes"},
                                       {TicksPerSecond, " second", " seconds"},
                                       {TicksPerMillisecond, " millisecond", " milliseconds"}};
    std::vector<std::string> parts;
    int64_t rest = m_ticks;
    for (const SmUnit& unit : units)
    {
        // Division truncates toward zero, so value and rest keep the span's sign: -90 minutes
        // gives -1 hour, then -30 minutes. Nothing is negated, so the lowest 64-bit count works
        // too.
        const int64_t value = rest / unit.ticks;
        if (value == 0)
            continue;
        parts.push_back(std::to_string(value) + (value == 1 || value == -1 ? unit.singular : unit.plural));
        rest -= value * unit.ticks;
    }
    // Reached for zero and for spans shorter than a millisecond.
    if (parts.empty())
        return "0 milliseconds";
    std::string text = parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}
} // namespace NmTimeStamp
