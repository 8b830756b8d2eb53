/*
 * Fills a table record from a parsed version 1.2 element in one walk over its children. Each child
 * is first offered to the shared reader, which takes the names both older versions have in common,
 * and what is left is matched against the names this version adds. Nested elements fill the same
 * record, so a failure midway leaves it partly filled.
 */
#include "Database/BankDocuments/TableCacheReaderV12.h"

#include "Database/BankDocuments/TableCacheReading.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/SerializationHelper.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase::XML::XMLSerializers::V12
{
using namespace TableCacheReading;

namespace
{
// The encryption children only version 1.2 has: the selection as a number and the stored
// password.
void ReadEncryption(node_t& element, SmTableBankSettings& settings)
{
    // The callback's answer decides the fate of a name: false makes ReadEncryptionElement refuse
    // the child. An unknown child is therefore an error inside `encryption`, while the table
    // element around it ignores one.
    ReadEncryptionElement(element, settings,
                          [&](std::string_view name, node_t& child)
                          {
                              if (name == "password_selection")
                                  settings.m_passwordSelection = static_cast<uint32_t>(Number(child));
                              else if (name == "encrypted_password")
                                  settings.m_encryptedPassword = Text(child);
                              else
                                  return false;
                              return true;
                          });
}
} // namespace

// A child the version does not know is passed over.
void ReadTableCache(rapidxml::xml_node<char>& element, SmTableBankCacheInformation& table)
{
    // Columns are appended below, so without this a record read twice would hold both sets. The
    // meta data map is not emptied, and its old entries stay unless a key is read again.
    table.m_columns.clear();
    SmTableBankSettings& settings = table.m_info;
    try
    {
        ForEachElement(
            element,
            [&](std::string_view name, node_t& child)
            {
                // True means the child is already stored, so the names below are tried only for
                // what the shared reader declined.
                if (ReadSharedTableChild(name, child, table))
                    return;
                if (name == "archive_source")
                    settings.m_archiveSource = Text(child);
                else if (name == "encryption")
                    ReadEncryption(child, settings);
                else if (name == "signing_algorithm")
                    settings.m_signingAlgorithm = CmSerializationHelper::ConvertSigningAlgorithmFromString(Text(child));
                else if (name == "column")
                    table.m_columns.push_back(ReadColumnElement(child, false, "Error reading 'column' node!"));
            });
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'bank' node!", 0, error);
    }
}
} // namespace NmDatabase::XML::XMLSerializers::V12
