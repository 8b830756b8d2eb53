#include "Database/Banks/Xml/CacheStreamWriter.h"

#include <cstdio>
#include <cstring>

namespace NmDatabase
{
void ImCacheStreamWriter::WriteEscaped(const char* text)
{
    if (text == nullptr)
        return;
    for (; *text != '\0'; ++text)
    {
        switch (*text)
        {
        case '"': *this << "&quot;"; break;
        case '&': *this << "&amp;"; break;
        case '\'': *this << "&apos;"; break;
        case '<': *this << "&lt;"; break;
        case '>': *this << "&gt;"; break;
        default: Write(text, 1); break;
        }
    }
}

ImCacheStreamWriter& ImCacheStreamWriter::operator<<(uint64_t value)
{
    char digits[30];
    const int length = std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value));
    Write(digits, static_cast<uint64_t>(length));
    return *this;
}

ImCacheStreamWriter& ImCacheStreamWriter::operator<<(const std::string& text)
{
    Write(text.data(), text.size());
    return *this;
}

ImCacheStreamWriter& ImCacheStreamWriter::operator<<(const char* text)
{
    if (text != nullptr)
        Write(text, std::strlen(text));
    return *this;
}
} // namespace NmDatabase
