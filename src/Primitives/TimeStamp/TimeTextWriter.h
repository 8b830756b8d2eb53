#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace NmTimeStamp
{
// Builds the short texts of time stamps (dates, times, offsets) in an area on the stack, without
// the cost per character of growing a string; a longer text goes on in the string. The common
// steps are inline and small; the rare ones are not.
class CmTimeTextWriter
{
public:
    void Put(char c)
    {
        if (m_used == Capacity)
            Spill();
        m_area[m_used++] = c;
    }
    void Put(char c, size_t count)
    {
        for (; count > 0; --count)
            Put(c);
    }
    void Put(const char* text)
    {
        for (; *text != '\0'; ++text)
            Put(*text);
    }
    // The decimal digits of `value` with zeros on the left up to `width` characters in all (after
    // the "-" of a negative value): what printf's "%0*lld" writes.
    void PutZeroPadded(int64_t value, size_t width)
    {
        // The fields of dates and times: at most four digits, written straight into the area.
        if (value >= 0 && value < 10'000 && width <= 4 && m_used + 4 <= Capacity)
        {
            auto rest = static_cast<uint32_t>(value);
            const size_t digits = rest >= 1000 ? 4 : rest >= 100 ? 3 : rest >= 10 ? 2 : 1;
            const size_t length = digits > width ? digits : width;
            char* const first = m_area + m_used;
            for (size_t i = length; i > 0; --i, rest /= 10)
                first[i - 1] = static_cast<char>('0' + rest % 10);
            m_used += length;
            return;
        }
        PutAnyZeroPadded(value, width);
    }
    // The text so far, leaving the writer empty.
    std::string Take();

private:
    static constexpr size_t Capacity = 64;

    void Spill();
    void PutAnyZeroPadded(int64_t value, size_t width);

    char m_area[Capacity];
    size_t m_used = 0;
    std::string m_spilled;
};
} // namespace NmTimeStamp
