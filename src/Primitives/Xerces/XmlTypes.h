#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>

namespace NmXerces
{
class CmXmlNodeWrapper;

// Selected or listed nodes, in document order.
using node_list_t = std::list<std::shared_ptr<CmXmlNodeWrapper>>;
// (prefix, namespace URI) pairs an XPath expression may use.
using namespace_list_t = std::list<std::pair<std::string, std::string>>;
} // namespace NmXerces
