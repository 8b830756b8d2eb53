/*
 * Holds the less frequent steps of the text writer: handing over the text, moving a full area into
 * the string, and numbers of any size or sign.
 */
#include "Primitives/TimeStamp/TimeTextWriter.h"

namespace NmTimeStamp
{
std::string CmTimeTextWriter::Take()
{
    std::string text = std::move(m_spilled);
    text.append(m_area, m_used);
    // A moved-from string has unspecified content, so it is cleared before reuse.
    m_spilled.clear();
    m_used = 0;
    return text;
}

void CmTimeTextWriter::Spill()
{
    m_spilled.append(m_area, m_used);
    m_used = 0;
}

void CmTimeTextWriter::PutAnyZeroPadded(int64_t value, size_t width)
{
    char digits[20];
    size_t count = 0;
    // Negating as unsigned also handles the smallest int64_t.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do
    {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const size_t sign = value < 0 ? 1 : 0;
    if (sign != 0)
        Put('-');
    if (width > count + sign)
        Put('0', width - count - sign);
    while (count > 0)
        Put(digits[--count]);
}
} // namespace NmTimeStamp
