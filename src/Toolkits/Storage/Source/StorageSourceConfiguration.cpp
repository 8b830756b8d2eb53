/*
 * Turns a storage source's toolkit XML into table names, banks, a navigation column and, where a
 * toolkit is nested, a serialised copy of it. LoadStorageSourceConfiguration refuses empty text,
 * runs Parse and translates XML faults. Parse first settles whether the table sits beside a nested
 * toolkit or directly under the configuration, then reads attributes, names and banks from that
 * one element. Names and banks are appended while the other fields are assigned, and a fault
 * thrown midway leaves the record partly filled.
 */
#include "Toolkits/Storage/Source/StorageSourceConfiguration.h"

#include "Primitives/GUID/GUID.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
using node_t = std::shared_ptr<NmXerces::CmXmlNodeWrapper>;

constexpr char NestedToolkitPath[] = "/toolkit/config/get_source/toolkit";
constexpr char NestedTablePath[] = "/toolkit/config/get_source/table";
constexpr char TablePath[] = "/toolkit/config/table";
constexpr char TableNamePath[] = "/toolkit/config/table/name";

// The nested toolkit element as a document of its own: its type and its element children.
std::string SerialiseNestedToolkit(const node_t& found)
{
    const auto document = NmXerces::CmXmlWrapper::CreateDocument("toolkit");
    const auto root = document->GetRootNode();
    std::string type;
    // Only the type attribute is carried over; if it is absent, the new root has none either.
    if (found->GetAttributeValue("type", type))
        root->SetAttributeValue("type", type);
    for (const auto& child : found->GetChildNodes())
        root->AddChild(child);
    return document->ToString("UTF-8");
}

// A missing or unknown column name falls back to media instead of failing. The names compare
// without regard to case.
storage_column_t ReadNavigationColumn(const node_t& table)
{
    std::string column;
    if (!table->GetAttributeValue("column", column))
        return StorageColumnMedia;
    const NmCommon::cistring_t name(column);
    if (name == "Motion_Level_Grid")
        return StorageColumnMotionLevelGrid;
    if (name == "Recording_Sequence")
        return StorageColumnRecordingSequence;
    if (name == "Motion_Sequence")
        return StorageColumnMotionSequence;
    return StorageColumnMedia;
}

// A bank may hold several path elements, and one exact match, case included, is enough.
bool HasPath(const node_t& bank, const std::string& path)
{
    for (const auto& child : bank->GetChildNodes())
    {
        std::string text;
        if (child->GetName() == "path" && child->GetValue(text) && text == path)
            return true;
    }
    return false;
}

// The first authorization of the table's banks of that path, in document order. The path is
// compared as text and never put into an XPath, where a quote in it would change the selection.
node_t FindAuthorization(const node_t& table, const std::string& path)
{
    // A matching bank without an authorization does not end the search: for three banks of path /b
    // where only the last two have one, the second bank's serves all three.
    for (const auto& bank : table->GetChildNodes())
        if (bank->GetName() == "bank" && HasPath(bank, path))
            for (const auto& child : bank->GetChildNodes())
                if (child->GetName() == "authorization")
                    return child;
    return nullptr;
}

// Makes one entry for each path element, so a bank element with two paths gives two entries. A
// table without banks adds none. The table's path is needed only for the error text.
void ReadBanks(const node_t& table, const std::string& tablePath, SmStorageSourceConfiguration& configuration)
{
    const std::string bankPathPath = tablePath + "/bank/path";
    for (const auto& pathNode : table->SelectNodes("bank/path"))
    {
        SmStorageBank bank;
        if (!pathNode->GetValue(bank.m_path) || bank.m_path.empty())
            throw CmInvalidArgumentError<2>(bankPathPath);
        bank.m_alternateId = NmGUID::CmGUID::NewGuidString();
        if (const auto authorization = FindAuthorization(table, bank.m_path))
            bank.m_authorization = NmImageServer::ReadAuthorizationSettings(authorization->ToString("UTF-8"));
        configuration.m_banks.push_back(std::move(bank));
    }
}

void Parse(const std::string& text, SmStorageSourceConfiguration& configuration)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(text);
    if (const auto nested = document->SelectSingleNode(NestedToolkitPath))
    {
        configuration.m_nestedToolkit = SerialiseNestedToolkit(nested);
        configuration.m_nestedSource = true;
    }
    else
    {
        // Both branches assign both fields, because Reset leaves them alone and a record used
        // before could still hold an earlier nested toolkit.
        configuration.m_nestedToolkit.clear();
        configuration.m_nestedSource = false;
    }
    // Once a toolkit is nested, only the table beside it counts; one written directly under the
    // configuration is not looked at.
    const std::string tablePath = configuration.m_nestedSource ? NestedTablePath : TablePath;
    const auto table = document->SelectSingleNode(tablePath);
    if (!table)
        throw CmInvalidArgumentError<2>(TablePath);

    std::string includeArchives;
    // Only "no", in any letter case, turns archives off; "false" leaves them on.
    configuration.m_includeArchives = !(table->GetAttributeValue("include_archives", includeArchives) &&
                                        NmCommon::cistring_t(includeArchives) == "no");
    configuration.m_navigationColumn = ReadNavigationColumn(table);

    const auto names = table->SelectNodes("name");
    if (names.empty())
        throw CmInvalidArgumentError<2>(TableNamePath);
    for (const auto& name : names)
    {
        std::string value;
        // One empty name fails the whole load; it is not skipped.
        if (!name->GetValue(value) || value.empty())
            throw CmInvalidArgumentError<2>(TableNamePath);
        configuration.m_tableNames.emplace_back(value);
    }
    // The merge cursor steps several tables along their media or recording-sequence columns only.
    if (configuration.m_tableNames.size() > 1 && configuration.m_navigationColumn != StorageColumnMedia &&
        configuration.m_navigationColumn != StorageColumnRecordingSequence)
        throw CmInvalidArgumentError<2>("/toolkit/config/table[column]");
    ReadBanks(table, tablePath, configuration);
}
} // namespace

void SmStorageSourceConfiguration::Reset()
{
    m_tableNames.clear();
    m_banks.clear();
    m_includeArchives = true;
}

void LoadStorageSourceConfiguration(const std::string& text, SmStorageSourceConfiguration& configuration)
{
    // Checked first, so that empty text is not reported as a missing table name like other
    // unreadable XML.
    if (text.empty())
        throw CmInvalidArgumentError<2>("Configuration");
    try
    {
        Parse(text, configuration);
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmInvalidArgumentError<2>(TableNamePath);
    }
}
} // namespace NmToolkit
