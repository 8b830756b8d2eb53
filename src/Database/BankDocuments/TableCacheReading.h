#pragma once

#include "Database/Records/ColumnCacheInformation.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// What the readers of the version 1.1, 1.2 and 1.3 table elements share. The callers wrap the
// failures in their own messages.
namespace NmDatabase::XML::TableCacheReading
{
using node_t = rapidxml::xml_node<char>;

// Each element child with its name, in document order; other nodes are skipped.
void ForEachElement(node_t& node, const std::function<void(const std::string&, node_t&)>& handle);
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
[[noreturn]] void RefuseNode(const std::string& name);
} // namespace NmDatabase::XML::TableCacheReading
