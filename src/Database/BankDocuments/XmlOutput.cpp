/*
 * Writes small pieces of XML straight to a cache stream writer and keeps no state between calls.
 * The caller therefore has to call them in document order and pair each start with its end.
 */
#include "Database/BankDocuments/XmlOutput.h"

namespace NmDatabase::XML
{
void WriteDeclaration(ImCacheStreamWriter& writer, bool write)
{
    if (write)
        writer.Write(Declaration.data(), Declaration.size());
}

void WriteAttribute(ImCacheStreamWriter& writer, const char* name, const std::string& value)
{
    writer << " " << name << "=\"";
    writer.WriteEscaped(value.c_str());
    writer << "\"";
}

void WriteAttribute(ImCacheStreamWriter& writer, const std::string& name, const std::string& value)
{
    WriteAttribute(writer, name.c_str(), value);
}

void WriteAttribute(ImCacheStreamWriter& writer, const std::string& name, uint64_t value)
{
    // Decimal digits contain nothing to escape, so the number goes straight to the stream.
    writer << " " << name << "=\"" << value << "\"";
}

void WriteElement(ImCacheStreamWriter& writer, const char* name, const char* value)
{
    writer << "<" << name << ">";
    writer.WriteEscaped(value);
    writer << "</" << name << ">";
}

// With `close` unset the tag stays open until CloseStartTag or CloseEmptyElement ends it.
void OpenStartTag(ImCacheStreamWriter& writer, const char* name, bool close)
{
    writer << "<" << name;
    if (close)
        writer << ">";
}

void CloseStartTag(ImCacheStreamWriter& writer)
{
    writer << ">";
}

void CloseEmptyElement(ImCacheStreamWriter& writer)
{
    writer << "/>";
}

void WriteEndTag(ImCacheStreamWriter& writer, const char* name)
{
    writer << "</" << name << ">";
}
} // namespace NmDatabase::XML
