/*
 * Implements the text helpers in three layers. Byte-wise ones match, split, trim and change case
 * through <cctype> or strcasecmp. The conversions go through one UTF-8 decoder and one encoder,
 * which put U+FFFD in place of malformed input instead of failing. The linguistic comparisons
 * convert to UTF-16 and use one ICU collator, opened on first use and shared by all threads, with
 * plain case folding when it is not available.
 */
#include "Primitives/Common/StringUtils.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace NmCommon
{
namespace
{
bool IsSpace(char c)
{
    // The cast matters: <cctype> functions are undefined for negative values other than EOF, which
    // a signed char holds for bytes above 0x7F.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

constexpr char32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i`, replacing each maximal invalid subpart with U+FFFD.
char32_t DecodeUtf8(const std::string& s, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // The lead byte is consumed before any check, so each call advances `i` and a caller's loop
    // ends even on malformed input. The caller must ensure that `i` is below the size.
    const unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;
    int length;
    char32_t cp;
    // Range allowed for the next continuation byte. Some leads narrow it for the first one: after
    // 0xE0 or 0xF0 a lower value would be an overlong form, after 0xF4 a higher one would exceed
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 1, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 2, cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 3, cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return Replacement;
    for (int k = 0; k < length; ++k)
    {
        // The offending byte is not consumed, so it starts the next sequence: E2 82 'x' gives one
        // U+FFFD and then 'x'.
        if (i >= s.size() || byte(i) < low || byte(i) > high)
            return Replacement;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(i) & 0x3F);
        ++i;
        low = 0x80, high = 0xBF;
    }
    return cp;
}

// Does not check for surrogates or values above U+10FFFF; AppendToUtf8 replaces unpaired
// surrogates before calling.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16ToUtf8(const char16_t* units, size_t count)
{
    std::string out;
    AppendToUtf8(out, units, count);
    return out;
}

// The shared collator: root locale, secondary strength, so case is ignored and accents are not.
// Const use from several threads is safe. Opened on first use and closed when the library goes
// (each load and unload would leave one behind otherwise); a comparison made later still, by
// another static's destructor, finds it closed and folds case instead.
class CmInvariantCollator
{
public:
    constexpr CmInvariantCollator() = default;
    CmInvariantCollator(const CmInvariantCollator&) = delete;
    CmInvariantCollator& operator=(const CmInvariantCollator&) = delete;
    ~CmInvariantCollator()
    {
        // Set before the handle is taken, so that a later Get does not open a new collator that
        // nobody would close.
        m_closed = true;
        if (UCollator* collator = m_collator.exchange(nullptr))
            ucol_close(collator);
    }

    // Null when it cannot be opened, or has been closed.
    const UCollator* Get()
    {
        if (m_closed)
            return nullptr;
        if (const UCollator* collator = m_collator.load(std::memory_order_acquire))
            return collator;
        UErrorCode status = U_ZERO_ERROR;
        UCollator* opened = ucol_open("", &status);
        if (U_FAILURE(status))
            return nullptr;
        // Set before the pointer is published, so no other thread can see the collator at its
        // default strength.
        ucol_setStrength(opened, UCOL_SECONDARY);
        UCollator* expected = nullptr;
        // Two first uses at once: one collator stays, the other is closed again.
        if (m_collator.compare_exchange_strong(expected, opened, std::memory_order_acq_rel))
            return opened;
        ucol_close(opened);
        // The failed exchange has put the winning thread's collator into `expected`.
        return expected;
    }

private:
    std::atomic<UCollator*> m_collator{nullptr};
    std::atomic<bool> m_closed{false};
};

// Constant initialisation makes it usable from other statics' constructors, whatever order they
// run in.
constinit CmInvariantCollator g_invariantCollator;

const UCollator* InvariantCollator()
{
    return g_invariantCollator.Get();
}
} // namespace

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    if (suffix.size() > text.size())
        return false;
    // With "Setup.EXE" and ".exe" the comparison starts at offset 9 - 4 = 5.
    return CompareNoCase(text.c_str() + (text.size() - suffix.size()), suffix.c_str()) == 0;
}

size_t FindLastNoCase(const std::string& text, const std::string& pattern, bool returnStart)
{
    if (text.size() < pattern.size() || text.empty())
        return std::string::npos;
    // Tries start positions from the last possible one down to 0. The decrement inside the
    // condition lets the unsigned counter stop after 0 without wrapping into the body. For
    // "abcABC" and "bc" the first start is 4, which matches and returns 4, or 6 for the end.
    for (size_t start = text.size() - pattern.size() + 1; start-- > 0;)
    {
        size_t k = pattern.size();
        while (k > 0 && Upper(text[start + k - 1]) == Upper(pattern[k - 1]))
            --k;
        if (k == 0)
            return returnStart ? start : start + pattern.size();
    }
    return std::string::npos;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    // An empty separator would be found at `pos` again and again, and the loop below would never
    // end.
    if (separator.empty())
    {
        pieces.push_back(text);
        return pieces;
    }
    size_t pos = 0;
    for (size_t i = text.find(separator); i != std::string::npos; i = text.find(separator, pos))
    {
        pieces.push_back(text.substr(pos, i - pos));
        pos = i + separator.size();
    }
    // The rest after the last separator is added even when empty, so the result has one piece more
    // than there are separators.
    pieces.push_back(text.substr(pos));
    return pieces;
}

void MakeLower(std::string& text)
{
    for (char& c : text)
        c = Lower(c);
}

void MakeUpper(std::string& text)
{
    for (char& c : text)
        c = Upper(c);
}

void TrimLeft(std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    text.erase(0, i);
}

void TrimRight(std::string& text)
{
    size_t n = text.size();
    while (n > 0 && IsSpace(text[n - 1]))
        --n;
    text.erase(n);
}

void Trim(std::string& text)
{
    TrimLeft(text);
    TrimRight(text);
}

std::string TrimmedLeft(std::string text)
{
    TrimLeft(text);
    return text;
}

std::string TrimmedRight(std::string text)
{
    TrimRight(text);
    return text;
}

std::string Trimmed(std::string text)
{
    Trim(text);
    return text;
}

std::u16string ToUtf16(const std::string& utf8)
{
    std::u16string out;
    // The byte count is an upper bound: no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
    {
        const char32_t cp = DecodeUtf8(utf8, i);
        if (cp >= 0x10000)
        {
            // Surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D
            // and whose lower ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
    }
    return out;
}

std::string ToUtf16Bytes(const std::string& utf8)
{
    const std::u16string units = ToUtf16(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

void AppendToUtf8(std::string& out, const char16_t* units, size_t count)
{
    size_t i = 0;
    while (i < count)
    {
        // Most texts are ASCII and short: four units are tested at once, and the run goes out
        // a block at a time.
        char block[64];
        size_t length = 0;
        while (length + 4 <= sizeof(block) && i + 4 <= count)
        {
            uint64_t four;
            // memcpy avoids an unaligned or aliasing read. The mask tests the upper nine bits of
            // each unit and is the same for all four, so byte order does not matter.
            std::memcpy(&four, units + i, sizeof(four));
            if ((four & 0xFF80'FF80'FF80'FF80u) != 0)
                break;
            for (int unit = 0; unit < 4; ++unit)
                block[length++] = static_cast<char>(units[i++]);
        }
        // Takes the ASCII units the groups of four left over: fewer than four at the end, or those
        // just before a non-ASCII unit.
        while (i < count && length < sizeof(block) && units[i] < 0x80)
            block[length++] = static_cast<char>(units[i++]);
        out.append(block, length);
        // Either the input is finished or the block filled up in the middle of an ASCII run;
        // otherwise units[i] is not ASCII and is handled below.
        if (i == count || units[i] < 0x80)
            continue;
        // A valid pair advances `i` once inside the expression for the low surrogate and once at
        // the end of the loop; an unpaired surrogate uses up only itself.
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = Replacement; // unpaired surrogate
        AppendUtf8(out, cp);
        ++i;
    }
}

std::string ToUtf8(const std::u16string& utf16)
{
    return Utf16ToUtf8(utf16.data(), utf16.size());
}

std::string ToUtf8(const char16_t* utf16)
{
    // A null pointer counts as empty text.
    if (utf16 == nullptr)
        return {};
    return Utf16ToUtf8(utf16, std::char_traits<char16_t>::length(utf16));
}

std::u16string AnsiToUtf16(const std::string& ansi)
{
    return ToUtf16(ansi);
}

std::string AnsiToUtf8(const std::string& ansi)
{
    return ToUtf8(AnsiToUtf16(ansi));
}

int CompareUtf8NoCase(const std::string& a, const std::string& b)
{
    const std::u16string ua = ToUtf16(a);
    const std::u16string ub = ToUtf16(b);
    // Length decides before any linguistic rule, so texts that the collator alone might call
    // equal, but whose unit counts differ, never reach it.
    if (ua.size() != ub.size())
        return ua.size() < ub.size() ? -1 : 1;
    UCollationResult result;
    if (const UCollator* collator = InvariantCollator())
        result = ucol_strcoll(collator, ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                              static_cast<int32_t>(ub.size()));
    else
    {
        // Used when the collator cannot be opened or static destruction has already closed it.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t r = u_strCaseCompare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                           static_cast<int32_t>(ub.size()), U_FOLD_CASE_DEFAULT, &status);
        result = r == 0 ? UCOL_EQUAL : (r < 0 ? UCOL_LESS : UCOL_GREATER);
    }
    return result == UCOL_EQUAL ? 0 : (result == UCOL_GREATER ? 1 : -1);
}

bool SameUtf8NoCase(std::string_view a, std::string_view b)
{
    // Bytes above 0x7F fail this test whether char is signed (negative, below the space) or
    // unsigned (above the tilde).
    const auto printable = [](std::string_view text)
    { return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; }); };
    // Printable ASCII has no ignorable character, expansion or contraction in the invariant order,
    // and secondary strength differs from case folding only beyond it.
    if (printable(a) && printable(b))
    {
        // Agrees with the length rule of CompareUtf8NoCase, as one printable ASCII byte is one
        // UTF-16 unit.
        if (a.size() != b.size())
            return false;
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        for (size_t i = 0; i < a.size(); ++i)
            if (fold(a[i]) != fold(b[i]))
                return false;
        return true;
    }
    return CompareUtf8NoCase(std::string(a), std::string(b)) == 0;
}

int CompareNoCase(const char* a, const char* b)
{
    return strcasecmp(a, b);
}
} // namespace NmCommon
