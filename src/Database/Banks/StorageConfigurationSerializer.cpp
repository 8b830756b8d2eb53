/*
 * Turns a bank configuration into version 1.2 XML text and reads a configuration file back in
 * either supported version. Writing streams the elements in a fixed order into a memory buffer.
 * Reading loads the file, drops a byte-order mark, parses the text and hands the root node to the
 * reader for its version. Both directions catch CmError and throw their own: writing keeps the
 * cause as the inner error, reading carries over just its message.
 */
#include "Database/Banks/StorageConfigurationSerializer.h"

#include "Database/Banks/StorageConfigurationReaders.h"
#include "Database/BankDocuments/BufferStreamWriter.h"
#include "Database/BankDocuments/RapidXmlParse.h"
#include "Database/BankDocuments/XmlFileChecks.h"
#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Records/SerializationHelper.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <vector>

namespace NmDatabase::XML
{
namespace
{
void WriteConfiguration(ImCacheStreamWriter& writer, const SmStorageBankConfiguration& configuration)
{
    WriteDeclaration(writer, true);
    OpenStartTag(writer, "bank", false);
    WriteAttribute(writer, "id", configuration.m_id);
    WriteAttribute(writer, "version", std::string("1.2"));
    WriteAttribute(writer, std::string("storageversion"), uint64_t{configuration.m_storageVersion});
    CloseStartTag(writer);
    if (!configuration.m_description.empty())
        WriteElement(writer, "description", configuration.m_description.c_str());
    // Bytes become whole mebibytes by the shift: (100 << 20) + 5 is written as 100. Zero leaves
    // the element out.
    if (configuration.m_maximumSize != 0)
        WriteElement(writer, "max_size_in_mb",
                     std::to_string(static_cast<int32_t>(configuration.m_maximumSize >> 20)).c_str());
    // The division rounds down, so 61 minutes and 30 ticks give 61, while an age below one minute
    // gives 0 and no element.
    const int64_t minutes = configuration.m_maximumAge.GetTicks() / NmTimeStamp::CmTimeSpan::TicksPerMinute;
    if (minutes > 0)
        WriteElement(writer, "max_minutes", std::to_string(minutes).c_str());
    OpenStartTag(writer, "passwords", true);
    for (const auto& [selector, value] : configuration.m_passwords)
    {
        OpenStartTag(writer, "password", false);
        WriteAttribute(writer, "selector", selector);
        WriteAttribute(writer, "value", value);
        CloseEmptyElement(writer);
    }
    WriteEndTag(writer, "passwords");
    // Any value but 2 is written as DES-EDE2, which is also what a default configuration gets.
    WriteElement(writer, "password_encryption", configuration.m_passwordEncryption == 2 ? "AES256" : "DES-EDE2");
    // A state without a name makes the lookup throw, which ends the whole document: state 3 is an
    // error, not an element.
    if (configuration.m_tablePasswordsFipsState != TablePasswordsFipsUndetermined)
        WriteElement(writer, "table_passwords_are_fips_compliant",
                     CmSerializationHelper::GetTablePasswordsFIPSstateName(
                         static_cast<uint32_t>(configuration.m_tablePasswordsFipsState)));
    // The archive element is written even when it stays empty; just the run time inside it depends
    // on nonzero ticks.
    OpenStartTag(writer, "archive", true);
    if (configuration.m_lastSuccessfulArchiveRun.GetTicks() != 0)
        WriteElement(writer, "last_successful_archive_run",
                     configuration.m_lastSuccessfulArchiveRun.GetAsRFC3339String(false).c_str());
    WriteEndTag(writer, "archive");
    WriteEndTag(writer, "bank");
}

// A leading byte-order mark is no part of the document.
std::vector<char> DocumentText(const std::string& content)
{
    // The comparison stops at the end of the text, so content shorter than three bytes is no match
    // and starts at 0.
    const size_t start = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return std::vector<char>(content.begin() + static_cast<std::ptrdiff_t>(start), content.end());
}
} // namespace

std::string StorageConfigurationSerializer::GetStorageConfigurationXml(const SmStorageBankConfiguration& configuration)
{
    try
    {
        CmBufferStreamWriter writer(CmBufferStreamWriter::DocumentReserve);
        WriteConfiguration(writer, configuration);
        return writer.GetString();
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error converting configuration to XML", error);
    }
}

void StorageConfigurationSerializer::ReadVersionedStorageConfiguration(const NmFile::CmFile& file,
                                                                       SmVersionedStorageBankConfiguration& result)
{
    // The file's own errors pass as they are.
    std::vector<char> text = DocumentText(CmDatabaseStorage::ReadFile(file));
    try
    {
        // The parsed nodes point into `text`, so that buffer is declared before the document and
        // outlives it.
        rapidxml::xml_document<char> document;
        ParseBankDocument(document, text);
        // An empty file parses without an error but has no first node, hence the separate check.
        storage_node_t* root = document.first_node();
        if (root == nullptr)
            throw NmError::CmError(QM_LOCATION, "Storage configuration XML is empty: " + file.GetPath());
        // Whatever is not "1.2" goes to the 1.1 reader, so a file marked 1.3 is read as 1.1 too.
        if (ReadVersionAttribute(*root, "1.1") == "1.2")
        {
            // Set before the reader runs: after an exception `result` may name a version whose
            // part is incomplete.
            result.m_version = BankConfigurationVersion12;
            StorageConfigurationReaderV12::ReadStorageConfig(*root, result.m_configuration);
        }
        else
        {
            result.m_version = BankConfigurationVersion11;
            StorageConfigurationReaderV11::ReadStorageConfigV11(*root, result.m_configurationV11);
        }
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, error.GetMessage());
    }
}
} // namespace NmDatabase::XML
