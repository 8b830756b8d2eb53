#include "Database/BankDocuments/TableCacheWriterV12.h"

#include "Database/BankDocuments/DocumentTimes.h"
#include "Database/BankDocuments/WriteBatch.h"
#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Records/SerializationHelper.h"

#include <string_view>

namespace NmDatabase::XML::XMLSerializers::V12
{
namespace
{
using namespace std::string_view_literals;

// What a failing table wrote up to its failure still reaches the writer.
template <typename Body> void Batched(ImCacheStreamWriter& writer, const Body& body)
{
    CmWriteBatch batch(writer);
    try
    {
        body(batch);
    }
    catch (...)
    {
        batch.Flush();
        throw;
    }
    batch.Flush();
}

// Each line is its opening text, its value and its closing text; the fixed texts go in whole.
void WriteTextLine(CmWriteBatch& batch, std::string_view open, const std::string& text, std::string_view close)
{
    batch << open;
    batch.WriteEscaped(text.c_str());
    batch << close;
}

void WriteNumberLine(CmWriteBatch& batch, std::string_view open, uint64_t value, std::string_view close)
{
    batch << open << value << close;
}

void WriteWordLine(CmWriteBatch& batch, std::string_view open, const char* word, std::string_view close)
{
    batch << open << std::string_view(word) << close;
}

void WriteStartTag(CmWriteBatch& batch, std::string_view element, const std::string& version)
{
    batch << "\t<"sv << element;
    if (!version.empty())
    {
        batch << " version=\""sv;
        batch.WriteEscaped(version.c_str());
        batch << "\""sv;
    }
    batch << ">\n"sv;
}

void WriteTableConfiguration(CmWriteBatch& batch, const SmTableBankSettings& settings)
{
    if (!settings.m_description.empty())
        WriteTextLine(batch, "\t\t\t<description>"sv, settings.m_description, "</description>\n"sv);
    if (!settings.m_group.empty())
        WriteTextLine(batch, "\t\t\t<group>"sv, settings.m_group, "</group>\n"sv);
    // One tab, unlike its neighbours: existing files have it so.
    if (settings.m_preBufferMode != 0)
        WriteWordLine(batch, "\t<enable_buffering>"sv,
                      CmSerializationHelper::GetPreBufferModeName(settings.m_preBufferMode), "</enable_buffering>\n"sv);
    const int64_t keptMilliseconds = settings.m_bufferedTimeToKeep.GetMilliseconds();
    if (keptMilliseconds > 0)
        WriteNumberLine(batch, "\t\t\t<buffered_millisecs_to_keep>"sv, static_cast<uint64_t>(keptMilliseconds),
                        "</buffered_millisecs_to_keep>\n"sv);
    if (settings.m_encryptionAlgorithm != 0)
    {
        batch << "\t\t\t<encryption>\n"sv;
        WriteWordLine(batch, "\t\t\t\t<algorithm>"sv,
                      CmSerializationHelper::GetEncryptionAlgorithmName(settings.m_encryptionAlgorithm),
                      "</algorithm>\n"sv);
        WriteNumberLine(batch, "\t\t\t\t<size_to_encrypt>"sv, settings.m_sizeToEncrypt, "</size_to_encrypt>\n"sv);
        WriteNumberLine(batch, "\t\t\t\t<password_selection>"sv, settings.m_passwordSelection,
                        "</password_selection>\n"sv);
        batch << "\t\t\t</encryption>\n"sv;
    }
    if (!settings.m_archiveSource.empty())
        WriteTextLine(batch, "\t\t\t<archive_source>"sv, settings.m_archiveSource, "</archive_source>\n"sv);
    if (!settings.m_metaData.empty())
    {
        batch << "\t\t\t<meta_data>\n"sv;
        for (const auto& [key, value] : settings.m_metaData)
        {
            batch << "\t\t\t\t<entry key=\""sv;
            batch.WriteEscaped(key.c_str());
            batch << "\">"sv;
            batch.WriteEscaped(value.c_str());
            batch << "</entry>\n"sv;
        }
        batch << "\t\t\t</meta_data>\n"sv;
    }
    if (settings.m_signingAlgorithm != 0)
        WriteWordLine(batch, "\t\t\t<signing_algorithm>"sv,
                      CmSerializationHelper::ConvertSigningAlgorithmToCString(settings.m_signingAlgorithm),
                      "</signing_algorithm>\n"sv);
}

void WriteColumns(const std::list<SmColumnCacheInformation>& columns, CmWriteBatch& batch)
{
    for (const SmColumnCacheInformation& column : columns)
    {
        batch << "\t\t<column>\n"sv;
        if (!column.m_name.empty())
            WriteTextLine(batch, "\t\t\t<name>"sv, column.m_name, "</name>\n"sv);
        if (column.m_valid)
        {
            WriteNumberLine(batch, "\t\t\t<begin_time>"sv, TicksFromMilliseconds(column.m_beginTime),
                            "</begin_time>\n"sv);
            WriteNumberLine(batch, "\t\t\t<end_time>"sv, TicksFromMilliseconds(column.m_endTime), "</end_time>\n"sv);
            WriteNumberLine(batch, "\t\t\t<meta_data_first_record>"sv, column.m_metaDataFirstRecord,
                            "</meta_data_first_record>\n"sv);
            WriteNumberLine(batch, "\t\t\t<meta_data_last_record>"sv, column.m_metaDataLastRecord,
                            "</meta_data_last_record>\n"sv);
            WriteNumberLine(batch, "\t\t\t<begin_time_last_record>"sv,
                            TicksFromMilliseconds(column.m_beginTimeLastRecord), "</begin_time_last_record>\n"sv);
            WriteNumberLine(batch, "\t\t\t<end_time_first_record>"sv,
                            TicksFromMilliseconds(column.m_endTimeFirstRecord), "</end_time_first_record>\n"sv);
        }
        WriteNumberLine(batch, "\t\t\t<size>"sv, column.m_size, "</size>\n"sv);
        batch << "\t\t</column>\n"sv;
    }
}
} // namespace

void WriteStartTag(ImCacheStreamWriter& writer, const std::string& element, const std::string& version)
{
    Batched(writer, [&](CmWriteBatch& batch) { WriteStartTag(batch, element, version); });
}

void WriteTableCache(ImCacheStreamWriter& writer, const SmTableBankCacheInformation& table, bool declaration,
                     const std::string& element, const std::string& version)
{
    Batched(writer,
            [&](CmWriteBatch& batch)
            {
                if (declaration)
                    batch << Declaration;
                WriteStartTag(batch, element, version);
                if (!table.m_name.empty())
                    WriteTextLine(batch, "\t\t\t<name>"sv, table.m_name, "</name>\n"sv);
                WriteNumberLine(batch, "\t\t\t<size>"sv, table.m_size, "</size>\n"sv);
                WriteTableConfiguration(batch, table.m_info);
                WriteColumns(table.m_columns, batch);
                batch << "\t</"sv << element << ">\n"sv;
            });
}

void WriteTableConfiguration(ImCacheStreamWriter& writer, const SmTableBankSettings& settings)
{
    Batched(writer, [&](CmWriteBatch& batch) { WriteTableConfiguration(batch, settings); });
}

void WriteColumns(const std::list<SmColumnCacheInformation>& columns, ImCacheStreamWriter& writer)
{
    Batched(writer, [&](CmWriteBatch& batch) { WriteColumns(columns, batch); });
}
} // namespace NmDatabase::XML::XMLSerializers::V12
