/*
 * Turns the text of one version 1.1 table into its settings and columns. The text is copied into a
 * buffer that RapidXml parses in place, the first element found becomes the root, and its children
 * are then dispatched by name, shared ones first and those of this version after. The nodes point
 * into the buffer, so it has to outlive the whole walk. Parse errors leave as they are, while
 * errors met during the walk are wrapped in an outer one.
 */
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
// The encryption children only version 1.1 has: `enabled` and `algorithm` both set the
// algorithm, whichever comes later wins; the passwords stand in plain text.
void ReadEncryption(node_t& element, SmTableBankSettingsV11& settings)
{
    // The callback answers whether it took the child. For a name it does not know it returns false
    // and leaves the decision to ReadEncryptionElement.
    ReadEncryptionElement(element, settings,
                          [&](std::string_view name, node_t& child)
                          {
                              // The flag is stored as an algorithm number: a child read as true
                              // gives 1, otherwise 0.
                              if (name == "enabled")
                                  settings.m_encryptionAlgorithm = RapidXmlUtils::XMLReadBoolean(child) ? 1 : 0;
                              else if (name == "password_selection")
                                  settings.m_passwordSelection =
                                      CmSerializationHelper::GetPasswordSelection(Text(child));
                              else if (name == "passwords")
                                  ForEachElement(child,
                                                 [&](std::string_view inner, node_t& password)
                                                 {
                                                     // Other names inside `passwords` are passed over
                                                     // without an error, and a repeated one overwrites
                                                     // the earlier value.
                                                     if (inner == "password_a")
                                                         settings.m_passwordA = Text(password);
                                                     else if (inner == "password_b")
                                                         settings.m_passwordB = Text(password);
                                                 });
                              else
                                  return false;
                              return true;
                          });
}

// Children may come in any order; one the version does not know is refused.
void ReadTableElement(node_t& root, SmTableBankCacheInformationV11& table)
{
    // Columns are appended below, so a table used before would otherwise keep its old ones. The
    // settings assigned in this function change only when their element occurs; without it they
    // keep what the caller had there.
    table.m_columns.clear();
    SmTableBankSettingsV11& settings = table.m_info;
    ForEachElement(
        root,
        [&](std::string_view name, node_t& child)
        {
            // The return ends the work on this child only; the walk goes on with the next one.
            if (ReadSharedTableChild(name, child, table))
                return;
            // These names are accepted but their content is not stored. Without this line they
            // would fall through to RefuseNode.
            if (name == "prune_data_during_archiving" || name == "stickers_synchronized" || name == "stickers")
                return;
            if (name == "archive")
                ForEachElement(child,
                               [&](std::string_view inner, node_t& source)
                               {
                                   if (inner == "source")
                                       settings.m_archiveSource = Text(source);
                               });
            else if (name == "encryption")
                ReadEncryption(child, settings);
            else if (name == "signing")
                ForEachElement(child,
                               [&](std::string_view inner, node_t& algorithm)
                               {
                                   if (inner == "algorithm")
                                       settings.m_signingAlgorithm =
                                           CmSerializationHelper::ConvertSigningAlgorithmFromString(Text(algorithm));
                               });
            else if (name == "column")
                table.m_columns.push_back(ReadColumnElement(child, true, "Error reading 'bank' node!"));
            else
                RefuseNode(name);
        });
}
} // namespace

void ReadTableCacheV11(const std::string& fragment, SmTableBankCacheInformationV11& table)
{
    // The copy has no terminating zero; ParseBankDocument appends it before parsing. The buffer
    // must not be changed afterwards, as growing it could move the bytes the nodes point to.
    std::vector<char> text(fragment.begin(), fragment.end());
    rapidxml::xml_document<char> document;
    // Parse errors carry no inner error.
    ParseBankDocument(document, text);
    try
    {
        node_t* root = document.first_node();
        while (root != nullptr && root->type() != rapidxml::node_element)
            root = root->next_sibling();
        // An empty fragment parses into a document without nodes and ends here. As this is thrown
        // inside the try block, the caller sees "Error reading 'bank' node!" with this error as
        // the inner one.
        if (root == nullptr)
            throw CmDatabaseError(QM_LOCATION, "No root node found!", 0);
        ReadTableElement(*root, table);
    }
    catch (const NmError::CmError& error)
    {
        // When this is thrown the table may be partly filled, since fields are assigned while the
        // children are walked.
        throw CmDatabaseError(QM_LOCATION, "Error reading 'bank' node!", 0, error);
    }
}
} // namespace NmDatabase::XML::XMLSerializers::V11
