/*
 * Writes and reads a table's config.xml and brings both of its versions to the current record.
 * Writing builds the complete version 1.2 text in memory and then stores it. Reading parses the
 * text, looks at the root's version and hands it either to the shared 1.2 element reader or to the
 * 1.1 reader here, whose layout nests archive, passwords and signing differently. A version 1.1
 * result is kept in its old form until ConvertVersionedTableConfiguration turns it into the
 * current one, with a password converter if the caller has one.
 */
#include "Database/BankDocuments/TableConfigFile.h"

#include "Database/BankDocuments/BufferStreamWriter.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/BankDocuments/RapidXmlParse.h"
#include "Database/BankDocuments/TableCacheReaderV12.h"
#include "Database/BankDocuments/TableCacheReading.h"
#include "Database/BankDocuments/TableCacheWriterV12.h"
#include "Database/BankDocuments/XmlFileChecks.h"
#include "Database/BankDocuments/XmlOutput.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/RapidXmlUtils.h"
#include "Database/Records/SerializationHelper.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Location.h"

#include <vector>

namespace NmDatabase::XML::XMLSerializers
{
using namespace TableCacheReading;

namespace
{
// Passes over nodes such as a declaration or comments before the root. Null means that the
// document holds no element, which callers must check.
node_t* FirstElement(rapidxml::xml_document<char>& document)
{
    node_t* root = document.first_node();
    while (root != nullptr && root->type() != rapidxml::node_element)
        root = root->next_sibling();
    return root;
}

// An `archive` without a `source` gives an empty string, which the caller stores over any earlier
// value. Other children are ignored, unlike in the encryption and signing elements.
std::string ReadArchiveSource(node_t& element)
{
    try
    {
        const node_t* source = element.first_node("source");
        return source != nullptr ? Text(*source) : std::string();
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'archive' node!", 0, error);
    }
}

// Stores each password as soon as it is read, so one read before a refused child stays in the
// settings. A password the element lacks keeps its previous value.
void ReadTablePasswords(node_t& element, SmTableBankSettingsV11& settings)
{
    try
    {
        ForEachElement(element,
                       [&](std::string_view name, node_t& child)
                       {
                           if (name == "password_a")
                               settings.m_passwordA = Text(child);
                           else if (name == "password_b")
                               settings.m_passwordB = Text(child);
                           else
                               throw CmDatabaseError(
                                   QM_LOCATION,
                                   "Node '" + std::string(name) +
                                       "' is not allowed. Allowed nodes are 'password_a' and 'password_b'!",
                                   0);
                       });
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'passwords' node!", 0, error);
    }
}

void ReadTableEncryption(node_t& element, SmTableBankSettingsV11& settings)
{
    try
    {
        // The values wait in locals because `enabled` may come after `algorithm`, and only both
        // together decide what is stored. A failure during the walk also leaves these settings
        // unchanged, apart from passwords already read. `cookies` is accepted but its content is
        // not used.
        bool enabled = false;
        std::string algorithm;
        std::string selection;
        uint64_t size = 0;
        ForEachElement(element,
                       [&](std::string_view name, node_t& child)
                       {
                           if (name == "enabled")
                               enabled = RapidXmlUtils::XMLReadBoolean(child);
                           else if (name == "algorithm")
                               algorithm = Text(child);
                           else if (name == "size_to_encrypt")
                               size = Number(child);
                           else if (name == "password_selection")
                               selection = Text(child);
                           else if (name == "passwords")
                               ReadTablePasswords(child, settings);
                           else if (name != "cookies")
                               throw CmDatabaseError(
                                   QM_LOCATION,
                                   "Node '" + std::string(name) +
                                       "' is not allowed. Allowed nodes are 'enabled', 'algorithm', "
                                       "'size_to_encrypt', 'password_selection', 'passwords' and 'cookies'!",
                                   0);
                       });
        // Enabled without an algorithm name gives 1. When not enabled, the field is left alone, so
        // it stays 0 only in settings that started that way; a named algorithm is then not even
        // looked up.
        if (enabled)
            settings.m_encryptionAlgorithm =
                algorithm.empty() ? 1 : CmSerializationHelper::GetEncryptionAlgorithmFromString(algorithm);
        // Both are stored whether or not encryption is enabled. A missing `size_to_encrypt` sets
        // the size to 0, and a missing selection is passed on as an empty string.
        settings.m_passwordSelection = CmSerializationHelper::GetPasswordSelection(selection);
        settings.m_sizeToEncrypt = size;
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'encryption' node!", 0, error);
    }
}

void ReadMetaData(node_t& element, std::map<std::string, std::string>& metaData)
{
    try
    {
        // A first pass checks the names alone, so a wrong child is refused before anything is
        // stored. With two entries followed by another element, ReadMetaDataEntries by itself
        // would have added both entries before throwing.
        ForEachElement(element,
                       [&](std::string_view name, node_t&)
                       {
                           if (name != "entry")
                               throw CmDatabaseError(
                                   QM_LOCATION,
                                   "Node '" + std::string(name) + "' is not allowed. Allowed node is: 'entry'", 0);
                       });
        ReadMetaDataEntries(element, metaData);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'meta_data' node", 0, error);
    }
}

uint32_t ReadSigning(node_t& element)
{
    try
    {
        // An empty `signing` element is judged as not enabled with the algorithm `none`. The flag
        // and the name are combined after the walk, so their order in the document does not
        // matter.
        bool enabled = false;
        std::string algorithm = "none";
        ForEachElement(element,
                       [&](std::string_view name, node_t& child)
                       {
                           if (name == "enabled")
                               enabled = RapidXmlUtils::XMLReadBoolean(child);
                           else if (name == "algorithm")
                               algorithm = Text(child);
                           else
                               throw CmDatabaseError(QM_LOCATION,
                                                     "Node '" + std::string(name) +
                                                         "' is not allowed. Allowed node is: 'enabled' and 'algorithm'",
                                                     0);
                       });
        return CmSerializationHelper::GetSigningAlgorithm(enabled, algorithm);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'signing' node!", 0, error);
    }
}
} // namespace

// Each call adds to the same writer, so their order is the order of the document. The table's name
// and size are not part of this text, in contrast to WriteTableCache.
std::string V12::WriteTableConfig(const SmTableBankSettings& settings,
                                  const std::list<SmColumnCacheInformation>& columns)
{
    CmBufferStreamWriter writer(CmBufferStreamWriter::DocumentReserve);
    WriteDeclaration(writer, true);
    // ReadVersionedTableConfigFile compares the version with exactly this text; written otherwise,
    // the document would be read as version 1.1.
    WriteStartTag(writer, "bank", "1.2");
    WriteTableConfiguration(writer, settings);
    WriteColumns(columns, writer);
    writer << "\t</bank>\n";
    return writer.GetString();
}

void V12::WriteTableConfigFile(const NmFile::CmFile& file, const SmTableBankSettings& settings,
                               const std::list<SmColumnCacheInformation>& columns)
{
    // The text is complete before WriteFile is called, so a failure while building it leaves an
    // existing file untouched.
    CmDatabaseStorage::WriteFile(file, WriteTableConfig(settings, columns));
}

void V11::ReadTableConfigFile(const NmFile::CmFile& file, SmTableBankSettingsV11& settings)
{
    ReadTableConfig(CmDatabaseStorage::ReadFile(file), settings);
}

void V11::ReadTableConfig(const std::string& text, SmTableBankSettingsV11& settings)
{
    // The parser works inside this buffer and its nodes point into it, so the buffer must outlive
    // the document. Declaring it first ensures that, as locals are destroyed in reverse order.
    std::vector<char> buffer = BankDocumentBuffer(text);
    rapidxml::xml_document<char> document;
    // Stands outside the try block, so a parse error reaches the caller as thrown, while errors
    // from the elements are rebuilt from their message below.
    ParseBankDocument(document, buffer);
    try
    {
        node_t* root = FirstElement(document);
        // A document without an element is not an error here; the settings keep the values they
        // came with.
        if (root == nullptr)
            return;
        // The root's own name is not checked, and unknown children directly below it are passed
        // over. The nested readers for encryption, meta data and signing are stricter and refuse
        // them.
        ForEachElement(
            *root,
            [&](std::string_view name, node_t& child)
            {
                if (name == "description")
                    settings.m_description = Text(child);
                else if (name == "group")
                    settings.m_group = Text(child);
                else if (name == "enable_buffering" || name == "prebuffer_mode")
                    settings.m_preBufferMode = CmSerializationHelper::GetPreBufferModeFromString(Text(child));
                else if (name == "buffered_millisecs_to_keep")
                {
                    // The same steps as KeptMilliseconds, but with this reader's own message text.
                    // The sign has to be checked before KeptTime, which limits only large values.
                    const int64_t milliseconds = RapidXmlUtils::XMLReadNumber(child);
                    if (milliseconds < 0)
                        throw CmDatabaseError(QM_LOCATION, "'buffered_millisecs_to_keep' must be greater than zero", 0);
                    settings.m_bufferedTimeToKeep = KeptTime(milliseconds);
                }
                else if (name == "archive")
                    settings.m_archiveSource = ReadArchiveSource(child);
                else if (name == "encryption")
                    ReadTableEncryption(child, settings);
                else if (name == "meta_data")
                    ReadMetaData(child, settings.m_metaData);
                else if (name == "signing")
                    settings.m_signingAlgorithm = ReadSigning(child);
            });
    }
    catch (const NmError::CmError& error)
    {
        // The reader's message stands alone, as callers have always shown it.
        throw CmDatabaseError(QM_LOCATION, error.GetMessage(), 0);
    }
}
} // namespace NmDatabase::XML::XMLSerializers

namespace NmDatabase::ConfigurationSerializer
{
// An empty column list is passed, so the result holds settings only.
void WriteTableConfigFile(const NmFile::CmFile& file, const SmTableBankSettings& settings)
{
    try
    {
        XML::XMLSerializers::V12::WriteTableConfigFile(file, settings, {});
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error writing table config.xml file!", 0, error);
    }
}

// Takes just the settings and the columns from the record; its name and size do not reach the
// file.
void WriteTableConfigFileWithCache(const NmFile::CmFile& file, const SmTableBankCacheInformation& table)
{
    try
    {
        XML::XMLSerializers::V12::WriteTableConfigFile(file, table.m_info, table.m_columns);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error writing table config.xml file with columns!", 0, error);
    }
}

void ReadVersionedTableConfigFile(const NmFile::CmFile& file, SmVersionedTableConfiguration& configuration)
{
    try
    {
        // The text is kept beside the buffer because parsing changes the buffer. The version 1.1
        // branch needs it unaltered for a parse of its own.
        const std::string content = CmDatabaseStorage::ReadFile(file);
        std::vector<char> buffer = XML::BankDocumentBuffer(content);
        rapidxml::xml_document<char> document;
        XML::ParseBankDocument(document, buffer);
        rapidxml::xml_node<char>* root = XML::XMLSerializers::FirstElement(document);
        // Only the exact text 1.2 selects this branch. Another version text, 1.3 for instance, and
        // a document without an element go to the version 1.1 reader.
        if (root != nullptr && XML::ReadVersionAttribute(*root, "") == "1.2")
        {
            // The version is set before the content is read, so after a failure it names the
            // branch that was tried while the record may be partly filled. The record of the other
            // version is not touched.
            configuration.m_version = 12;
            XML::XMLSerializers::V12::ReadTableCache(*root, configuration.m_v12);
            return;
        }
        configuration.m_version = 11;
        XML::XMLSerializers::V11::ReadTableConfig(content, configuration.m_v11);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading table config.xml file!", 0, error);
    }
}

SmTableBankCacheInformation ConvertVersionedTableConfiguration(const SmVersionedTableConfiguration& configuration,
                                                               IPasswordConverter* bank)
{
    // A version 1.2 record is already in the current form and is returned as read, without using
    // `bank`. Any other version number is treated as 1.1.
    if (configuration.m_version == 12)
        return configuration.m_v12;
    // The old form carries settings alone, so the name, size and columns of the result stay at
    // their defaults.
    SmTableBankCacheInformation table;
    const SmTableBankSettingsV11& old = configuration.m_v11;
    if (bank != nullptr)
        table.m_info = ConvertTableConfigurationV11(old, bank->GetConversionMode(), *bank);
    else
    {
        // The plain password never becomes the stored one: it would reach the table database in
        // clear. The caller of a read without a bank supplies the password itself.
        table.m_info = CopyTableConfigurationV11(old);
    }
    return table;
}

// Starts from a new configuration, so nothing from an earlier read can remain in fields the
// document leaves out. `bank` may be null, which selects the plain copy for version 1.1.
SmTableBankCacheInformation ReadTableConfigFile(const NmFile::CmFile& file, IPasswordConverter* bank)
{
    SmVersionedTableConfiguration configuration;
    ReadVersionedTableConfigFile(file, configuration);
    return ConvertVersionedTableConfiguration(configuration, bank);
}
} // namespace NmDatabase::ConfigurationSerializer
