/*
 * Translates between RFC 3339 text and the separate date, time and offset fields. Parse moves one
 * pointer through the text: a wrong separator makes it return false, while a bad digit throws from
 * ReadInt, and SetFromString turns that into false and a reset object. For writing, the Put
 * methods append their parts to one shared writer, so the full text and the partial strings have
 * the same form.
 */
#include "Primitives/TimeStamp/RFC3339TimeStamp.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeTextWriter.h"

namespace NmTimeStamp
{
namespace
{
// False for the terminating NUL as well, which is what stops the digit loops at the end of a text.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

int32_t ReadInt(int32_t count, const char*& position)
{
    int32_t value = 0;
    for (int32_t i = 0; i < count; ++i, ++position)
    {
        // Tested before the pointer moves on, so reading ends at the NUL of a text that is too
        // short.
        if (!IsDigit(*position))
            throw NmError::CmError(QM_LOCATION, "Invalid digit ");
        value = value * 10 + (*position - '0');
    }
    return value;
}

bool CmRFC3339TimeStamp::SetFromString(const std::string& text)
{
    try
    {
        return Parse(text);
    }
    catch (const NmError::CmError&)
    {
        *this = CmRFC3339TimeStamp();
        return false;
    }
}

bool CmRFC3339TimeStamp::Parse(const std::string& text)
{
    // The shortest valid form, "YYYY-MM-DDThh:mm:ssZ", has 20 characters.
    if (text.size() < 20)
        return false;
    const char* p = text.c_str();
    const char* const end = p + text.size();
    m_year = ReadInt(4, p);
    if (*p++ != '-')
        return false;
    m_month = ReadInt(2, p);
    if (*p++ != '-')
        return false;
    m_day = ReadInt(2, p);
    if (*p != 'T' && *p != 't')
        return false;
    ++p;
    m_hour = ReadInt(2, p);
    if (*p++ != ':')
        return false;
    m_minute = ReadInt(2, p);
    if (*p++ != ':')
        return false;
    // A leap second is taken as the last second of its minute.
    m_second = ReadInt(2, p);
    if (m_second > 59)
        m_second = 59;

    // Cleared first, as the object may hold the millisecond of an earlier text and the fraction is
    // optional.
    m_millisecond = 0;
    if (*p == '.')
    {
        ++p;
        if (!IsDigit(*p))
            return false;
        // The first three digits count and later ones are skipped: ".123456" gives 123. Shorter
        // fractions are scaled up: ".5" goes 5, 50, 500, and ".07" gives 70.
        size_t digits = 0;
        for (; IsDigit(*p); ++p, ++digits)
            if (digits < 3)
                m_millisecond = m_millisecond * 10 + (*p - '0');
        for (; digits < 3; ++digits)
            m_millisecond *= 10;
    }
    // A text that ends without an offset, such as "2024-05-06T12:34:56.5", is refused here.
    if (p == end)
        return false;
    if (*p == 'Z' || *p == 'z')
    {
        if (p + 1 != end)
            return false;
        m_offsetSign = 1;
        m_hourOffset = 0;
        m_minuteOffset = 0;
        return true;
    }
    if (*p != '+' && *p != '-')
        return false;
    m_offsetSign = *p++ == '-' ? -1 : 1;
    m_hourOffset = ReadInt(2, p);
    if (*p++ != ':')
        return false;
    m_minuteOffset = ReadInt(2, p);
    return true;
}

std::string CmRFC3339TimeStamp::GetAsString(bool withFraction) const
{
    CmTimeTextWriter text;
    PutDate(text);
    text.Put('T');
    PutTime(text, withFraction);
    PutOffset(text);
    return text.Take();
}

std::string CmRFC3339TimeStamp::GetDateString() const
{
    CmTimeTextWriter text;
    PutDate(text);
    return text.Take();
}

std::string CmRFC3339TimeStamp::GetTimeString(bool withFraction) const
{
    CmTimeTextWriter text;
    PutTime(text, withFraction);
    return text.Take();
}

std::string CmRFC3339TimeStamp::GetOffsetString() const
{
    CmTimeTextWriter text;
    PutOffset(text);
    return text.Take();
}

void CmRFC3339TimeStamp::PutDate(CmTimeTextWriter& text) const
{
    text.PutZeroPadded(m_year, 4);
    text.Put('-');
    text.PutZeroPadded(m_month, 2);
    text.Put('-');
    text.PutZeroPadded(m_day, 2);
}

void CmRFC3339TimeStamp::PutTime(CmTimeTextWriter& text, bool withFraction) const
{
    text.PutZeroPadded(m_hour, 2);
    text.Put(':');
    text.PutZeroPadded(m_minute, 2);
    text.Put(':');
    text.PutZeroPadded(m_second, 2);
    if (!withFraction)
        return;
    text.Put('.');
    if (m_millisecond <= 0)
    {
        text.PutZeroPadded(m_millisecond, 3); // "000", or the digits of a negative value
        return;
    }
    // Three digits or more, without the trailing zeros.
    if (m_millisecond > 999)
    {
        int32_t digits = m_millisecond;
        while (digits % 10 == 0)
            digits /= 10;
        text.PutZeroPadded(digits, 0);
        return;
    }
    // Writes digits from the hundreds down until nothing is left: 120 gives "12" and 7 gives
    // "007". At scale 1 the remainder is 0, so the loop ends before it could divide by a scale of
    // 0.
    int32_t digits = m_millisecond;
    for (int32_t scale = 100; digits > 0; digits %= scale, scale /= 10)
        text.Put(static_cast<char>('0' + digits / scale));
}

void CmRFC3339TimeStamp::PutOffset(CmTimeTextWriter& text) const
{
    // The stored sign has no effect on a zero offset.
    if (m_hourOffset == 0 && m_minuteOffset == 0)
    {
        text.Put('Z');
        return;
    }
    // The sign is kept apart from the hours, so an offset such as -00:30 can be written too.
    text.Put(m_offsetSign < 0 ? '-' : '+');
    text.PutZeroPadded(m_hourOffset, 2);
    text.Put(':');
    text.PutZeroPadded(m_minuteOffset, 2);
}
} // namespace NmTimeStamp
