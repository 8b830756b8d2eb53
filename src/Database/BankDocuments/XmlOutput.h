#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"

#include <cstdint>
#include <string>
#include <string_view>

// The recurring pieces of the database's XML documents, written straight into a cache stream
// writer. They add no white space; names are written as given, values escaped.
namespace NmDatabase::XML
{
inline constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>";

// The declaration without a line feed when `write` is set; nothing otherwise.
void WriteDeclaration(ImCacheStreamWriter& writer, bool write);
// ` name="value"`; the text forms stop at the value's first zero byte.
void WriteAttribute(ImCacheStreamWriter& writer, const char* name, const std::string& value);
void WriteAttribute(ImCacheStreamWriter& writer, const std::string& name, const std::string& value);
void WriteAttribute(ImCacheStreamWriter& writer, const std::string& name, uint64_t value);
// `<name>value</name>`.
void WriteElement(ImCacheStreamWriter& writer, const char* name, const char* value);
// `<name`, and `>` when `close` is set; otherwise attributes may follow.
void OpenStartTag(ImCacheStreamWriter& writer, const char* name, bool close);
void CloseStartTag(ImCacheStreamWriter& writer);
void CloseEmptyElement(ImCacheStreamWriter& writer);
void WriteEndTag(ImCacheStreamWriter& writer, const char* name);
} // namespace NmDatabase::XML
