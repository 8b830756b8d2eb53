#pragma once

#include <string>

namespace NmXerces
{
class CmXmlNodeWrapper;
} // namespace NmXerces

namespace NmToolkit
{
// The configuration document of a toolkit nested in a chain, from its "toolkit" node: a new
// "toolkit" root carrying only the node's "type" attribute, then deep copies of the node's
// element children in document order, serialised as UTF-8. Comments and text between the
// children are not carried over. XML errors pass.
std::string NestedToolkitConfiguration(const NmXerces::CmXmlNodeWrapper& node);

// Whether a "toolkit" node names a processing chain ("source"/"dxr"), compared as the library's
// entry compares them: lower-cased, untrimmed, the provider from the first "provider" child.
bool IsNestedChain(const NmXerces::CmXmlNodeWrapper& node);
} // namespace NmToolkit
