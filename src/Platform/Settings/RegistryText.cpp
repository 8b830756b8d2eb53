/*
 * Turns registry export text into a map from folded key paths to their values. ParseRegistryText
 * pulls lines from one CmLines reader: a key line picks the map that the following value lines
 * write into, and ParseValue may pull further lines from the same reader to finish a continued hex
 * list. The small parsers report failure by returning false and may have written part of their
 * output by then, so the values are gathered in a local result that is handed over only after the
 * last line is understood.
 */
#include "Platform/Settings/RegistryText.h"

#include <algorithm>
#include <array>

namespace NmPlatform
{
namespace
{
constexpr std::string_view Blanks = " \t";
constexpr std::array<std::string_view, 2> Headers = {"Windows Registry Editor Version 5.00", "REGEDIT4"};
// In lower case, because ParseKeyLine looks up the folded root here.
constexpr std::array<std::string_view, 5> Roots = {"hkey_local_machine", "hkey_current_user", "hkey_classes_root",
                                                   "hkey_users", "hkey_current_config"};
using ValueMap = std::map<std::string, SmRegistryValue>;

// Works on ASCII alone and ignores the locale, so the bytes of a UTF-8 name pass through
// unchanged.
char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(Blanks);
    // Text of nothing but blanks has to leave here, as substr throws when it starts at npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// `prefix` is in lower case.
bool StartsWithFolded(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) { return p == Fold(t); });
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Fold(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The whole of `text`: 1 to `maxDigits` hex digits.
bool ParseHexNumber(std::string_view text, size_t maxDigits, uint32_t& number)
{
    if (text.empty() || text.size() > maxDigits)
        return false;
    uint32_t result = 0;
    for (const char c : text)
    {
        const int digit = HexDigit(c);
        if (digit < 0)
            return false;
        // Each digit takes four bits, so up to 8 digits fit the 32-bit result: "22a" gives 0x22a,
        // which is 554.
        result = result << 4 | static_cast<uint32_t>(digit);
    }
    number = result;
    return true;
}

// Bytes of one or two hex digits, separated by commas; no text is no bytes.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes)
{
    text = Trim(text);
    if (text.empty())
        return true;
    for (;;)
    {
        const size_t comma = text.find(',');
        uint32_t byte = 0;
        // Without a comma, substr takes the whole rest. An empty item has no digit and fails, so
        // "01,,02" and "01," are both refused.
        if (!ParseHexNumber(Trim(text.substr(0, comma)), 2, byte))
            return false;
        bytes.push_back(static_cast<uint8_t>(byte));
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

// A quoted text at the start of `text`; `text` is left just after the closing quote.
bool ParseQuoted(std::string_view& text, std::string& result)
{
    if (text.empty() || text.front() != '"')
        return false;
    for (size_t i = 1; i < text.size(); ++i)
    {
        char c = text[i];
        if (c == '"')
        {
            text.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\')
        {
            // The end test comes first, so text[i + 1] is read only where it exists.
            if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
                return false;
            // Stepping past the escaped character here keeps an escaped quote from ending the
            // text.
            c = text[++i];
        }
        result.push_back(c);
    }
    return false;
}

void AppendLittleEndian(uint32_t number, std::vector<uint8_t>& bytes)
{
    // Shifting makes the byte order independent of the machine: 0x22a is stored as 2a 02 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(number >> shift));
}

bool ParseData(std::string_view data, SmRegistryValue& value)
{
    if (!data.empty() && data.front() == '"')
    {
        std::string text;
        if (!ParseQuoted(data, text) || !Trim(data).empty())
            return false;
        value.type = RegSz;
        value.data.assign(text.begin(), text.end());
        // The NUL belongs to the stored bytes, so "ab" becomes three bytes and an empty text
        // becomes one.
        value.data.push_back(0);
        return true;
    }
    if (StartsWithFolded(data, "dword:"))
    {
        uint32_t number = 0;
        if (!ParseHexNumber(Trim(data.substr(6)), 8, number))
            return false;
        value.type = RegDword;
        AppendLittleEndian(number, value.data);
        return true;
    }
    size_t list = 0;
    uint32_t type = RegBinary;
    if (StartsWithFolded(data, "hex:"))
        list = 4;
    else if (StartsWithFolded(data, "hex("))
    {
        // In "hex(b):01", close is 5, the type is read from the one character "b" as 11, and the
        // list starts at 7. The "hex(" prefix cannot contain "):", so close is at least 4 and the
        // length below cannot wrap. "hex():" is refused for want of a digit.
        const size_t close = data.find("):");
        if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), 8, type))
            return false;
        list = close + 2;
    }
    else
        return false;
    value.type = type;
    return ParseHexBytes(data.substr(list), value.data);
}

bool ParseKeyLine(std::string_view line, std::string& path)
{
    if (line.size() < 2 || line.back() != ']')
        return false;
    const std::string_view inner = line.substr(1, line.size() - 2);
    const std::string_view root = inner.substr(0, inner.find('\\'));
    if (std::find(Roots.begin(), Roots.end(), FoldRegistryName(root)) == Roots.end())
        return false;
    // A matched root means that inner is not empty, so back() is valid. A deletion line has
    // already failed, because its root starts with a dash.
    if (inner.find("\\\\") != std::string_view::npos || inner.back() == '\\')
        return false;
    path = FoldRegistryName(inner);
    return true;
}

// Hands out views into the text, which must outlive them. ParseRegistryText and ParseValue share
// one reader, so continuation lines are consumed and counted just once.
class CmLines
{
public:
    explicit CmLines(std::string_view text)
        : m_rest(text)
    {
    }

    // The next line without its line end and surrounding blanks.
    bool Next(std::string_view& line)
    {
        if (m_done)
            return false;
        const size_t end = m_rest.find('\n');
        line = m_rest.substr(0, end);
        if (end == std::string_view::npos)
            m_done = true;
        else
            m_rest.remove_prefix(end + 1);
        // The carriage return goes before the trim, since it is not among the blanks and would
        // shield those in front of it.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = Trim(line);
        ++m_number;
        return true;
    }

    size_t Number() const { return m_number; }

private:
    std::string_view m_rest;
    // An empty m_rest is not the end: after a final line feed one more, empty line is still handed
    // out.
    bool m_done = false;
    size_t m_number = 0;
};

// A value line ("Name"=data or @=data), with its continuation lines. Returns false when it is
// not understood.
bool ParseValue(std::string_view line, CmLines& lines, std::string& name, SmRegistryValue& value)
{
    // The caller has skipped empty lines, so front() is valid. For "@" the name stays empty, which
    // makes ""=data the same value as @=data.
    if (line.front() == '@')
        line.remove_prefix(1);
    else if (!ParseQuoted(line, name))
        return false;
    line = Trim(line);
    if (line.empty() || line.front() != '=')
        return false;
    // This is an owned copy because continuation lines are appended to it.
    std::string data(Trim(line.substr(1)));
    if (StartsWithFolded(data, "hex"))
    {
        // Each round swaps the trailing backslash for the next trimmed line, so "hex:01,\"
        // followed by "02" becomes "hex:01,02". Text that ends right after a backslash is refused.
        while (!data.empty() && data.back() == '\\')
        {
            data.pop_back();
            std::string_view next;
            if (!lines.Next(next))
                return false;
            data += next;
        }
    }
    return ParseData(data, value);
}
} // namespace

std::string FoldRegistryName(std::string_view name)
{
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), Fold);
    return folded;
}

ValueMap& AddRegistryKey(SmRegistryContent& content, std::string_view keyPath)
{
    const std::string path = FoldRegistryName(keyPath);
    // For "a\b\c" the loop adds "a" and "a\b", and the return adds the full path. try_emplace
    // leaves a parent that already exists, and its values, as they are.
    for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1))
        content.keys.try_emplace(path.substr(0, slash));
    return content.keys[path];
}

size_t ParseRegistryText(std::string_view text, SmRegistryContent& content)
{
    content.keys.clear();
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    SmRegistryContent parsed;
    ValueMap* values = nullptr;
    CmLines lines(text);
    std::string_view line;
    while (lines.Next(line))
    {
        // Kept before ParseValue runs, since that may move the reader on to later lines.
        const size_t number = lines.Number();
        if (line.empty() || line.front() == ';')
            continue;
        // A header must match exactly, with case. After the first key the same text falls through
        // to ParseValue and is refused.
        if (values == nullptr && std::find(Headers.begin(), Headers.end(), line) != Headers.end())
            continue;
        if (line.front() == '[')
        {
            std::string path;
            if (!ParseKeyLine(line, path))
                return number;
            values = &AddRegistryKey(parsed, path);
            continue;
        }
        std::string name;
        SmRegistryValue value;
        if (values == nullptr || !ParseValue(line, lines, name, value))
            return number;
        (*values)[FoldRegistryName(name)] = std::move(value);
    }
    content = std::move(parsed);
    return 0;
}
} // namespace NmPlatform
