/*
 * Fills configuration structs from the parsed XML tree of a bank's config.xml. Each reader gives
 * RapidXmlUtils::Read a table that maps element names to handlers, and handlers for nested
 * elements call the next reader with the same configuration. The last argument of Read is true in
 * the V12 readers, which makes unknown elements an error, and false elsewhere. Results go straight
 * into the caller's struct, so after an exception the fields read up to then remain set.
 */
#include "Database/Banks/StorageConfigurationReaders.h"

#include "Database/BankDocuments/XmlFileChecks.h"
#include "Database/Records/RapidXmlUtils.h"
#include "Database/Records/SerializationHelper.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <stdexcept>
#include <string>

namespace NmDatabase::XML
{
namespace
{
std::string Text(const storage_node_t& node)
{
    return RapidXmlUtils::XMLReadString(node);
}

// A missing attribute and an empty one both give an empty string, so callers cannot tell them
// apart. The value is copied by its length, because rapidxml does not promise a terminating zero
// in every parse mode.
std::string Attribute(storage_node_t& node, const std::string& name)
{
    const rapidxml::xml_attribute<char>* attribute = RapidXmlUtils::FindAttribute(node, name);
    return attribute == nullptr ? std::string() : std::string(attribute->value(), attribute->value_size());
}

// std::stoi's reading; its failures keep their texts as the system's own error.
uint16_t StorageVersion(const std::string& text)
{
    try
    {
        // Leading white space is skipped and reading ends at the first character that is not a
        // digit, so "12.1" gives 12.
        return static_cast<uint16_t>(std::stoi(text));
    }
    catch (const std::invalid_argument&)
    {
        // The text is fixed here because what() of the standard exception differs between
        // libraries.
        throw NmError::CmError(QM_LOCATION, "invalid stoi argument");
    }
    catch (const std::out_of_range&)
    {
        throw NmError::CmError(QM_LOCATION, "stoi argument out of range");
    }
}

// Marks an element as known without reading it. In a strict table, dropping such an entry would
// make files that contain the element fail.
void Ignore(storage_node_t&)
{
}
} // namespace

void StorageConfigurationReaderV12::ReadStorageConfig(storage_node_t& root, SmStorageBankConfiguration& configuration)
{
    configuration.m_id = Attribute(root, "id");
    const std::string storageVersion = Attribute(root, "storageversion");
    // Without the attribute, the version keeps the value the caller's struct came with.
    if (!storageVersion.empty())
        configuration.m_storageVersion = StorageVersion(storageVersion);
    RapidXmlUtils::Read(
        root,
        {{"name", Ignore},
         {"size", Ignore},
         {"group", Ignore},
         {"max_size_in_mb", Ignore},
         {"max_minutes", Ignore},
         {"version", Ignore},
         {"description", [&](storage_node_t& node) { configuration.m_description = Text(node); }},
         {"archive", [&](storage_node_t& node)
          { StorageConfigurationReaderShared::XMLReadArchive(node, configuration.m_lastSuccessfulArchiveRun); }},
         {"passwords", [&](storage_node_t& node) { ReadStoragePasswords(node, configuration); }},
         {"password_encryption",
          [&](storage_node_t& node) { ReadStoragePasswordEncryptionAlgorithm(node, configuration); }},
         {"table_passwords_are_fips_compliant",
          [&](storage_node_t& node)
          {
              configuration.m_tablePasswordsFipsState =
                  static_cast<tablepasswordsfipsstate_t>(CmSerializationHelper::GetTablePasswordsFIPSstate(Text(node)));
          }}},
        true);
}

void StorageConfigurationReaderV12::ReadStoragePasswords(storage_node_t& node,
                                                         SmStorageBankConfiguration& configuration)
{
    RapidXmlUtils::Read(node,
                        {{"password",
                          [&](storage_node_t& password)
                          {
                              const std::string selector = Attribute(password, "selector");
                              const std::string value = Attribute(password, "value");
                              // Both parts are required: the selector is the key under which the
                              // password is looked up later, and an entry without a value could
                              // not be used.
                              if (selector.empty() || value.empty())
                                  throw NmError::CmError(QM_LOCATION, "reading passwords: key and/or value empty");
                              // If a selector occurs twice, the later entry replaces the earlier
                              // one.
                              configuration.m_passwords[selector] = value;
                          }}},
                        true);
}

void StorageConfigurationReaderV12::ReadStoragePasswordEncryptionAlgorithm(storage_node_t& node,
                                                                           SmStorageBankConfiguration& configuration)
{
    // 1 is DES-EDE2 and 2 is AES-256. The field starts at 1, so the DES name needs no branch of
    // its own beyond being accepted; any other text, an empty one included, throws.
    configuration.m_passwordEncryption = 1;
    const std::string text = Text(node);
    if (CmSerializationHelper::IsAES256Name(text))
        configuration.m_passwordEncryption = 2;
    else if (text != "DES-EDE2")
        throw NmError::CmError(QM_LOCATION, "Incorrect password encryption format: " + text);
}

// Missing elements leave their fields as they were, since handlers run just for elements that are
// found.
void StorageConfigurationReaderV11::ReadStorageConfigV11(storage_node_t& root,
                                                         SmStorageBankConfigurationV11& configuration)
{
    RapidXmlUtils::Read(
        root,
        {{"description", [&](storage_node_t& node) { configuration.m_description = Text(node); }},
         {"archive", [&](storage_node_t& node)
          { StorageConfigurationReaderShared::XMLReadArchive(node, configuration.m_lastSuccessfulArchiveRun); }},
         {"encryption", [&](storage_node_t& node) { ReadEncryption(node, configuration); }}},
        false);
}

// Sits two levels above the cookies: the selection is converted to a number here, and the cookies
// element is passed on.
void StorageConfigurationReaderV11::ReadEncryption(storage_node_t& node, SmStorageBankConfigurationV11& configuration)
{
    RapidXmlUtils::Read(
        node,
        {{"password_selection", [&](storage_node_t& child)
          { configuration.m_passwordSelection = CmSerializationHelper::GetPasswordSelection(Text(child)); }},
         {"cookies", [&](storage_node_t& child) { ReadCookies(child, configuration); }}},
        false);
}

// Both cookies are stored as the text in the file; nothing is decrypted or checked at this point.
void StorageConfigurationReaderV11::ReadCookies(storage_node_t& node, SmStorageBankConfigurationV11& configuration)
{
    RapidXmlUtils::Read(node,
                        {{"cookie_a", [&](storage_node_t& child) { configuration.m_cookieA = Text(child); }},
                         {"cookie_b", [&](storage_node_t& child) { configuration.m_cookieB = Text(child); }}},
                        false);
}

void StorageConfigurationReaderShared::XMLReadArchive(storage_node_t& node, NmTimeStamp::CmTimeStamp& lastRun)
{
    // Reset first, so an archive element without a last run gives zero and not a time left from
    // before. If the archive element itself is absent, this method is not called and the field
    // stays untouched.
    lastRun = NmTimeStamp::CmTimeStamp::FromTicks(0);
    RapidXmlUtils::Read(
        node,
        {{"last_successful_archive_run", [&](storage_node_t& child) { lastRun.SetFromRFC3339String(Text(child)); }}},
        false);
}
} // namespace NmDatabase::XML
