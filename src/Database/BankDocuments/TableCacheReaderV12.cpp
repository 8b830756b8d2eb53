#include "Database/BankDocuments/TableCacheReaderV12.h"

#include "Database/BankDocuments/TableCacheReading.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/SerializationHelper.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase::XML::XMLSerializers::V12
{
using namespace TableCacheReading;

void ReadTableCache(rapidxml::xml_node<char>& element, SmTableBankCacheInformation& table)
{
    table.m_columns.clear();
    SmTableBankSettings& settings = table.m_info;
    try
    {
        ForEachElement(element,
                       [&](const std::string& name, node_t& child)
                       {
                           if (name == "name")
                               table.m_name = Text(child);
                           else if (name == "size")
                               table.m_size = Number(child);
                           else if (name == "description")
                               settings.m_description = Text(child);
                           else if (name == "group")
                               settings.m_group = Text(child);
                           else if (name == "enable_buffering" || name == "prebuffer_mode")
                               settings.m_preBufferMode =
                                   CmSerializationHelper::GetPreBufferModeFromString(Text(child));
                           else if (name == "buffered_millisecs_to_keep")
                               settings.m_bufferedTimeToKeep = KeptTime(KeptMilliseconds(child));
                           else if (name == "archive_source")
                               settings.m_archiveSource = Text(child);
                           else if (name == "encryption")
                               XMLReadTableEncryption(child, settings);
                           else if (name == "meta_data")
                               XMLReadMetaData(child, settings.m_metaData);
                           else if (name == "signing_algorithm")
                               settings.m_signingAlgorithm =
                                   CmSerializationHelper::ConvertSigningAlgorithmFromString(Text(child));
                           else if (name == "column")
                               table.m_columns.push_back(ReadCacheColumn(child));
                       });
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'bank' node!", 0, error);
    }
}

SmColumnCacheInformation ReadCacheColumn(rapidxml::xml_node<char>& element)
{
    try
    {
        return ReadColumn(element, false);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'column' node!", 0, error);
    }
}

void XMLReadTableEncryption(rapidxml::xml_node<char>& element, SmTableBankSettings& settings)
{
    settings.m_encryptionAlgorithm = 0;
    try
    {
        ForEachElement(element,
                       [&](const std::string& name, node_t& child)
                       {
                           if (name == "algorithm")
                               settings.m_encryptionAlgorithm =
                                   CmSerializationHelper::GetEncryptionAlgorithmFromString(Text(child));
                           else if (name == "size_to_encrypt")
                               settings.m_sizeToEncrypt = Number(child);
                           else if (name == "password_selection")
                               settings.m_passwordSelection = static_cast<uint32_t>(Number(child));
                           else if (name == "encrypted_password")
                               settings.m_encryptedPassword = Text(child);
                           else
                               RefuseNode(name);
                       });
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'encryption' node!", 0, error);
    }
}

void XMLReadMetaData(rapidxml::xml_node<char>& element, std::map<std::string, std::string>& metaData)
{
    try
    {
        ReadMetaDataEntries(element, metaData);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'meta_data' node!", 0, error);
    }
}
} // namespace NmDatabase::XML::XMLSerializers::V12
