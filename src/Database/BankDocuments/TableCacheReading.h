#pragma once

#include "Database/Records/ColumnCacheInformation.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

// What the readers of the version 1.1, 1.2 and 1.3 table elements share. The callers wrap the
// failures in their own messages.
namespace NmDatabase::XML::TableCacheReading
{
using node_t = rapidxml::xml_node<char>;

// Each element child with its name, in document order; other nodes are skipped.
void ForEachElement(node_t& node, const std::function<void(std::string_view, node_t&)>& handle);
std::string Text(const node_t& node);
// The number's 64-bit pattern; above 2^63-1 it saturates.
uint64_t Number(const node_t& node);
// Milliseconds from a number of ticks that must not be negative.
int64_t KeptMilliseconds(const node_t& node);
// The span of a kept time of milliseconds that is not negative; one too long for a span is the
// longest whole number of milliseconds a span holds, as with any number too large to read.
NmTimeStamp::CmTimeSpan KeptTime(int64_t milliseconds);
// `entry` children with a first attribute `key`; any other child is refused.
void ReadMetaDataEntries(node_t& node, std::map<std::string, std::string>& metaData);
// One column; with `strict` a child outside the column's names is refused, `type`, `description`
// and `group` excepted.
SmColumnCacheInformation ReadColumn(node_t& node, bool strict);
[[noreturn]] void RefuseNode(std::string_view name);

// A child the version 1.1 and 1.2 table elements read alike: name, size, description, group, the
// buffering mode, the kept time and the meta data. False leaves the child to the version's reader.
// Table is SmTableBankCacheInformationV11 or SmTableBankCacheInformation.
template <class Table> bool ReadSharedTableChild(std::string_view name, node_t& child, Table& table);
// The encryption element, starting from no algorithm: `algorithm` and `size_to_encrypt` alike in
// both versions, any other child to `versionChild`, whose false refuses it. Failures are wrapped in
// "Error reading 'encryption' node!". Settings is SmTableBankSettingsV11 or SmTableBankSettings.
template <class Settings>
void ReadEncryptionElement(node_t& node, Settings& settings,
                           const std::function<bool(std::string_view, node_t&)>& versionChild);
// The meta data element (see ReadMetaDataEntries); failures are wrapped in
// "Error reading 'meta_data' node!".
void ReadMetaDataElement(node_t& node, std::map<std::string, std::string>& metaData);
// One column element (see ReadColumn); failures are wrapped in `failure`.
SmColumnCacheInformation ReadColumnElement(node_t& node, bool strict, const std::string& failure);
} // namespace NmDatabase::XML::TableCacheReading
