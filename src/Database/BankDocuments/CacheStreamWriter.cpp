/*
 * Reduces text and numbers to calls of Write, the one function a concrete writer must supply.
 * Nothing is buffered here; counted strings keep zeros inside them, while plain pointers end at
 * the first.
 */
#include "Database/BankDocuments/CacheStreamWriter.h"

#include <charconv>
#include <cstring>

namespace NmDatabase
{
void ImCacheStreamWriter::WriteEscaped(const char* text)
{
    if (text == nullptr)
        return;
    // Runs without a character to escape go out in one write each.
    const char* run = text;
    for (; *text != '\0'; ++text)
    {
        const std::string_view entity = XmlEntityOf(*text);
        if (entity.empty())
            continue;
        // An escaped character at the start or right after another leaves no run to write: "a<b"
        // takes three writes, "<>" two.
        if (text != run)
            Write(run, static_cast<uint64_t>(text - run));
        Write(entity.data(), entity.size());
        run = text + 1;
    }
    if (text != run)
        Write(run, static_cast<uint64_t>(text - run));
}

ImCacheStreamWriter& ImCacheStreamWriter::operator<<(uint64_t value)
{
    // The largest value has 20 digits, so the conversion cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    Write(digits, static_cast<uint64_t>(end - digits));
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
