/*
 * Supplies the building blocks from which the table readers are put together: a walk over element
 * children, conversions of their text and number values, and readers for columns, meta data and
 * encryption. The walk calls a handler with each child's name, and the handler picks the field to
 * fill, so the order of children matters only when a name is repeated. The Element variants call
 * or contain a plain reader and add the name of the failed element to its error. Values go
 * straight into the caller's record as they are read, except for a column, which is returned
 * whole.
 */
#include "Database/BankDocuments/TableCacheReading.h"

#include "Database/BankDocuments/DocumentTimes.h"
#include "Database/BankDocuments/TableCacheV11.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/RapidXmlUtils.h"
#include "Database/Records/SerializationHelper.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace NmDatabase::XML::TableCacheReading
{
// The next sibling is looked up after the handler returns, so a handler must not remove the child
// it was given. The name is a view into the parsed text with an explicit length, valid only as
// long as that text.
void ForEachElement(node_t& node, const std::function<void(std::string_view, node_t&)>& handle)
{
    for (node_t* child = node.first_node(); child != nullptr; child = child->next_sibling())
    {
        if (child->type() == rapidxml::node_element)
            handle(std::string_view(child->name(), child->name_size()), *child);
    }
}

std::string Text(const node_t& node)
{
    return RapidXmlUtils::XMLReadString(node);
}

// The reader's number is signed, and the cast keeps its bits: -1 becomes 2^64-1, which is also the
// value ReadColumn gives its times before reading.
uint64_t Number(const node_t& node)
{
    return static_cast<uint64_t>(RapidXmlUtils::XMLReadNumber(node));
}

// Reads the signed number directly and not through Number, whose cast would turn a negative value
// into a huge positive one and get it past the check.
int64_t KeptMilliseconds(const node_t& node)
{
    const int64_t milliseconds = RapidXmlUtils::XMLReadNumber(node);
    if (milliseconds < 0)
        throw CmDatabaseError(QM_LOCATION, "'buffered_millisecs_to_keep' must be greater than zero!", 0);
    return milliseconds;
}

// The limit is applied before the multiplication, which could otherwise overflow. Longest is
// rounded down by the integer division, so Longest times the ticks still fits in 64 bits, and
// Longest + 1 milliseconds gives the same span as Longest. Only the upper end is limited; the
// caller has to rule out negative values.
NmTimeStamp::CmTimeSpan KeptTime(int64_t milliseconds)
{
    constexpr int64_t Longest = std::numeric_limits<int64_t>::max() / NmTimeStamp::CmTimeSpan::TicksPerMillisecond;
    return NmTimeStamp::CmTimeSpan::FromTicks(std::min(milliseconds, Longest) *
                                              NmTimeStamp::CmTimeSpan::TicksPerMillisecond);
}

// Adds to the map without emptying it. Entries before a refused child have been stored by the time
// the error is thrown.
void ReadMetaDataEntries(node_t& node, std::map<std::string, std::string>& metaData)
{
    ForEachElement(node,
                   [&](std::string_view name, node_t& entry)
                   {
                       if (name != "entry")
                           throw CmDatabaseError(
                               QM_LOCATION,
                               "Node '" + std::string(name) + "' is not allowed. Allowed node is: 'entry'!", 0);
                       // Only the first attribute counts: an entry written as a="1" key="x" is
                       // skipped without an error. The length is compared first, so memcmp never
                       // reads past a shorter name, and a longer one such as `keys` does not
                       // match.
                       const rapidxml::xml_attribute<char>* key = entry.first_attribute();
                       if (key == nullptr || key->name_size() != 3 || std::memcmp(key->name(), "key", 3) != 0)
                           return;
                       // A repeated key replaces the earlier value, so the last entry in the
                       // document wins.
                       metaData[std::string(key->value(), key->value_size())] = Text(entry);
                   });
}

SmColumnCacheInformation ReadColumn(node_t& node, bool strict)
{
    SmColumnCacheInformation column;
    // Times are collected as ticks and converted once the walk is over. A time the element lacks
    // keeps all bits set and passes through MillisecondsFromTicks like one that was read.
    uint64_t beginTime = ~uint64_t{0};
    uint64_t endTime = ~uint64_t{0};
    uint64_t beginTimeLastRecord = ~uint64_t{0};
    uint64_t endTimeFirstRecord = ~uint64_t{0};
    // The strict test stands last in the chain, so it sees only names that filled nothing. `type`,
    // `description` and `group` are tolerated there but not stored; without `strict` other unknown
    // names are dropped in the same way.
    ForEachElement(node,
                   [&](std::string_view name, node_t& child)
                   {
                       if (name == "name")
                           column.m_name = Text(child);
                       else if (name == "size")
                           column.m_size = Number(child);
                       else if (name == "begin_time")
                           beginTime = Number(child);
                       else if (name == "end_time")
                           endTime = Number(child);
                       else if (name == "begin_time_last_record")
                           beginTimeLastRecord = Number(child);
                       else if (name == "end_time_first_record")
                           endTimeFirstRecord = Number(child);
                       else if (name == "meta_data_first_record")
                           column.m_metaDataFirstRecord = Number(child);
                       else if (name == "meta_data_last_record")
                           column.m_metaDataLastRecord = Number(child);
                       else if (strict && name != "type" && name != "description" && name != "group")
                           RefuseNode(name);
                   });
    column.m_beginTime = MillisecondsFromTicks(beginTime);
    column.m_endTime = MillisecondsFromTicks(endTime);
    column.m_beginTimeLastRecord = MillisecondsFromTicks(beginTimeLastRecord);
    column.m_endTimeFirstRecord = MillisecondsFromTicks(endTimeFirstRecord);
    return column;
}

void RefuseNode(std::string_view name)
{
    throw CmDatabaseError(QM_LOCATION, "Node '" + std::string(name) + "' is not allowed. ", 0);
}

// Works for both record types because the fields used here have the same names in each.
// `enable_buffering` and `prebuffer_mode` fill one field, so if an element holds both, the later
// one wins.
template <class Table> bool ReadSharedTableChild(std::string_view name, node_t& child, Table& table)
{
    auto& settings = table.m_info;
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
    else if (name == "buffered_millisecs_to_keep")
        settings.m_bufferedTimeToKeep = KeptTime(KeptMilliseconds(child));
    else if (name == "meta_data")
        ReadMetaDataElement(child, settings.m_metaData);
    else
        return false;
    return true;
}

// The template bodies are in this source file, so other sources can link only against the types
// instantiated here. A further table or settings type needs its own line, here and below
// ReadEncryptionElement.
template bool ReadSharedTableChild(std::string_view, node_t&, SmTableBankCacheInformationV11&);
template bool ReadSharedTableChild(std::string_view, node_t&, SmTableBankCacheInformation&);

template <class Settings>
void ReadEncryptionElement(node_t& node, Settings& settings,
                           const std::function<bool(std::string_view, node_t&)>& versionChild)
{
    // An element without `algorithm` must not keep one from an earlier read. The size and the
    // version's own fields are not reset, and a table without an `encryption` element never gets
    // here, so its algorithm stays as it was.
    settings.m_encryptionAlgorithm = 0;
    try
    {
        // `versionChild` is asked only about names other than the two handled here, so a version
        // cannot give those another meaning. The error from RefuseNode is thrown inside the walk
        // and is wrapped below like a failed value.
        ForEachElement(node,
                       [&](std::string_view name, node_t& child)
                       {
                           if (name == "algorithm")
                               settings.m_encryptionAlgorithm =
                                   CmSerializationHelper::GetEncryptionAlgorithmFromString(Text(child));
                           else if (name == "size_to_encrypt")
                               settings.m_sizeToEncrypt = Number(child);
                           else if (!versionChild(name, child))
                               RefuseNode(name);
                       });
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'encryption' node!", 0, error);
    }
}

template void ReadEncryptionElement(node_t&, SmTableBankSettingsV11&,
                                    const std::function<bool(std::string_view, node_t&)>&);
template void ReadEncryptionElement(node_t&, SmTableBankSettings&,
                                    const std::function<bool(std::string_view, node_t&)>&);

void ReadMetaDataElement(node_t& node, std::map<std::string, std::string>& metaData)
{
    try
    {
        ReadMetaDataEntries(node, metaData);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error reading 'meta_data' node!", 0, error);
    }
}

// The column is built locally and returned only when complete, so a caller that appends the result
// never adds a half-read one.
SmColumnCacheInformation ReadColumnElement(node_t& node, bool strict, const std::string& failure)
{
    try
    {
        return ReadColumn(node, strict);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, failure, 0, error);
    }
}
} // namespace NmDatabase::XML::TableCacheReading
