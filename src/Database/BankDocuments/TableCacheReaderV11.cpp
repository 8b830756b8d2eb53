#include "Database/BankDocuments/TableCacheReaderV11.h"

#include "Database/BankDocuments/RapidXmlParse.h"
#include "Database/BankDocuments/TableCacheReading.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/RapidXmlUtils.h"
#include "Database/Records/SerializationHelper.h"
#include "Primitives/Common/Location.h"

#include <vector>

namespace NmDatabase::XML::XMLSerializers::V11
{
using namespace TableCacheReading;

namespace
{
void ReadTableElement(node_t& root, SmTableBankCacheInformationV11& table)
{
    table.m_columns.clear();
    SmTableBankSettingsV11& settings = table.m_info;
    ForEachElement(
        root,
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
                settings.m_preBufferMode = CmSerializationHelper::GetPreBufferModeFromString(Text(child));
            else if (name == "prune_data_during_archiving" || name == "stickers_synchronized" || name == "stickers")
                return;
            else if (name == "buffered_millisecs_to_keep")
                settings.m_bufferedTimeToKeep = KeptTime(KeptMilliseconds(child));
            else if (name == "archive")
                ForEachElement(child,
                               [&](const std::string& inner, node_t& source)
                               {
                                   if (inner == "source")
                                       settings.m_archiveSource = Text(source);
                               });
            else if (name == "encryption")
                XMLReadTableEncryptionV11(child, settings);
            else if (name == "meta_data")
                V11_V12_Shared_XMLReadMetaData(child, settings.m_metaData);
            else if (name == "signing")
                ForEachElement(child,
                               [&](const std::string& inner, node_t& algorithm)
                               {
                                   if (inner == "algorithm")
                                       settings.m_signingAlgorithm =
                                           CmSerializationHelper::ConvertSigningAlgorithmFromString(Text(algorithm));
                               });
            else if (name == "column")
                table.m_columns.push_back(V11_V12_Shared_ReadCacheColumn(child));
            else
                RefuseNode(name);
        });
}
} // namespace

void ReadTableCacheV11(const std::string& fragment, SmTableBankCacheInformationV11& table)
{
    std::vector<char> text(fragment.begin(), fragment.end());
    rapidxml::xml_document<char> document;
    // Parse errors carry no inner error.
    ParseBankDocument(document, text);
    try
    {
        node_t* root = document.first_node();
        while (root != nullptr && root->type() != rapidxml::node_element)
            root = root->next_sibling();
        if (root == nullptr)
            throw CmDatabaseError(QM_LOCATION, "No root node found!", 0);
        ReadTableElement(*root, table);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'bank' node!", 0, error);
    }
}

void XMLReadTableEncryptionV11(rapidxml::xml_node<char>& element, SmTableBankSettingsV11& settings)
{
    settings.m_encryptionAlgorithm = 0;
    try
    {
        // `enabled` and `algorithm` both set the algorithm; whichever comes later wins.
        ForEachElement(element,
                       [&](const std::string& name, node_t& child)
                       {
                           if (name == "enabled")
                               settings.m_encryptionAlgorithm = RapidXmlUtils::XMLReadBoolean(child) ? 1 : 0;
                           else if (name == "algorithm")
                               settings.m_encryptionAlgorithm =
                                   CmSerializationHelper::GetEncryptionAlgorithmFromString(Text(child));
                           else if (name == "size_to_encrypt")
                               settings.m_sizeToEncrypt = Number(child);
                           else if (name == "password_selection")
                               settings.m_passwordSelection = CmSerializationHelper::GetPasswordSelection(Text(child));
                           else if (name == "passwords")
                               ForEachElement(child,
                                              [&](const std::string& inner, node_t& password)
                                              {
                                                  if (inner == "password_a")
                                                      settings.m_passwordA = Text(password);
                                                  else if (inner == "password_b")
                                                      settings.m_passwordB = Text(password);
                                              });
                           else
                               RefuseNode(name);
                       });
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'encryption' node!", 0, error);
    }
}

void V11_V12_Shared_XMLReadMetaData(rapidxml::xml_node<char>& element, std::map<std::string, std::string>& metaData)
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

SmColumnCacheInformation V11_V12_Shared_ReadCacheColumn(rapidxml::xml_node<char>& element)
{
    try
    {
        return ReadColumn(element, true);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'bank' node!", 0, error);
    }
}
} // namespace NmDatabase::XML::XMLSerializers::V11
