#include "Database/Banks/Xml/TableCacheWriterV12.h"

#include "Database/Banks/Xml/DocumentTimes.h"
#include "Database/Banks/Xml/XmlOutput.h"
#include "Database/Core/Records/SerializationHelper.h"

namespace NmDatabase::XML::XMLSerializers::V12
{
namespace
{
void WriteTextLine(ImCacheStreamWriter& writer, const char* indent, const char* name, const std::string& text)
{
    writer << indent;
    WriteElement(writer, name, text.c_str());
    writer << "\n";
}

void WriteNumberLine(ImCacheStreamWriter& writer, const char* indent, const char* name, uint64_t value)
{
    writer << indent << "<" << name << ">" << value << "</" << name << ">\n";
}

void WriteWordLine(ImCacheStreamWriter& writer, const char* indent, const char* name, const char* word)
{
    writer << indent << "<" << name << ">" << word << "</" << name << ">\n";
}
} // namespace

void WriteStartTag(ImCacheStreamWriter& writer, const std::string& element, const std::string& version)
{
    writer << "\t";
    OpenStartTag(writer, element.c_str(), false);
    if (!version.empty())
        WriteAttribute(writer, "version", version);
    writer << ">\n";
}

void WriteTableCache(ImCacheStreamWriter& writer, const SmTableBankCacheInformation& table, bool declaration,
                     const std::string& element, const std::string& version)
{
    WriteDeclaration(writer, declaration);
    WriteStartTag(writer, element, version);
    if (!table.m_name.empty())
        WriteTextLine(writer, "\t\t\t", "name", table.m_name);
    WriteNumberLine(writer, "\t\t\t", "size", table.m_size);
    WriteTableConfiguration(writer, table.m_info);
    WriteColumns(table.m_columns, writer);
    writer << "\t";
    WriteEndTag(writer, element.c_str());
    writer << "\n";
}

void WriteTableConfiguration(ImCacheStreamWriter& writer, const SmTableBankSettings& settings)
{
    if (!settings.m_description.empty())
        WriteTextLine(writer, "\t\t\t", "description", settings.m_description);
    if (!settings.m_group.empty())
        WriteTextLine(writer, "\t\t\t", "group", settings.m_group);
    // One tab, unlike its neighbours: existing files have it so.
    if (settings.m_preBufferMode != 0)
        WriteWordLine(writer, "\t", "enable_buffering",
                      CmSerializationHelper::GetPreBufferModeName(settings.m_preBufferMode));
    const int64_t keptMilliseconds = settings.m_bufferedTimeToKeep.GetMilliseconds();
    if (keptMilliseconds > 0)
        WriteNumberLine(writer, "\t\t\t", "buffered_millisecs_to_keep", static_cast<uint64_t>(keptMilliseconds));
    if (settings.m_encryptionAlgorithm != 0)
    {
        writer << "\t\t\t<encryption>\n";
        WriteWordLine(writer, "\t\t\t\t", "algorithm",
                      CmSerializationHelper::GetEncryptionAlgorithmName(settings.m_encryptionAlgorithm));
        WriteNumberLine(writer, "\t\t\t\t", "size_to_encrypt", settings.m_sizeToEncrypt);
        WriteNumberLine(writer, "\t\t\t\t", "password_selection", settings.m_passwordSelection);
        writer << "\t\t\t</encryption>\n";
    }
    if (!settings.m_archiveSource.empty())
        WriteTextLine(writer, "\t\t\t", "archive_source", settings.m_archiveSource);
    if (!settings.m_metaData.empty())
    {
        writer << "\t\t\t<meta_data>\n";
        for (const auto& [key, value] : settings.m_metaData)
        {
            writer << "\t\t\t\t";
            OpenStartTag(writer, "entry", false);
            WriteAttribute(writer, "key", key);
            CloseStartTag(writer);
            writer.WriteEscaped(value.c_str());
            WriteEndTag(writer, "entry");
            writer << "\n";
        }
        writer << "\t\t\t</meta_data>\n";
    }
    if (settings.m_signingAlgorithm != 0)
        WriteWordLine(writer, "\t\t\t", "signing_algorithm",
                      CmSerializationHelper::ConvertSigningAlgorithmToCString(settings.m_signingAlgorithm));
}

void WriteColumns(const std::list<SmColumnCacheInformation>& columns, ImCacheStreamWriter& writer)
{
    for (const SmColumnCacheInformation& column : columns)
    {
        writer << "\t\t<column>\n";
        if (!column.m_name.empty())
            WriteTextLine(writer, "\t\t\t", "name", column.m_name);
        if (column.m_valid)
        {
            WriteNumberLine(writer, "\t\t\t", "begin_time", TicksFromMilliseconds(column.m_beginTime));
            WriteNumberLine(writer, "\t\t\t", "end_time", TicksFromMilliseconds(column.m_endTime));
            WriteNumberLine(writer, "\t\t\t", "meta_data_first_record", column.m_metaDataFirstRecord);
            WriteNumberLine(writer, "\t\t\t", "meta_data_last_record", column.m_metaDataLastRecord);
            WriteNumberLine(writer, "\t\t\t", "begin_time_last_record",
                            TicksFromMilliseconds(column.m_beginTimeLastRecord));
            WriteNumberLine(writer, "\t\t\t", "end_time_first_record",
                            TicksFromMilliseconds(column.m_endTimeFirstRecord));
        }
        WriteNumberLine(writer, "\t\t\t", "size", column.m_size);
        writer << "\t\t</column>\n";
    }
}
} // namespace NmDatabase::XML::XMLSerializers::V12
