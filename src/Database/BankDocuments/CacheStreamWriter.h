#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NmDatabase
{
// The entity standing for one of the five XML special characters; empty for any other.
inline std::string_view XmlEntityOf(char character)
{
    switch (character)
    {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return {};
    }
}

// Where the database's XML serialisers write their text. Implementations override Write only;
// the text forms are built on it here. A writer belongs to one serialisation on one thread.
// Objects are destroyed through their own class, so there is no virtual destructor.
class ImCacheStreamWriter
{
public:
    virtual void Write(const void* data, uint64_t count) = 0;
    // The text up to its zero with the five XML special characters as entities; null writes
    // nothing.
    virtual void WriteEscaped(const char* text);
    virtual ImCacheStreamWriter& operator<<(uint64_t value);
    virtual ImCacheStreamWriter& operator<<(const std::string& text);
    // Null writes nothing.
    virtual ImCacheStreamWriter& operator<<(const char* text);

protected:
    ImCacheStreamWriter() = default;
    ImCacheStreamWriter(const ImCacheStreamWriter&) = default;
    ImCacheStreamWriter& operator=(const ImCacheStreamWriter&) = default;
    ~ImCacheStreamWriter() = default;
};
} // namespace NmDatabase
