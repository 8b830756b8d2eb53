#pragma once

#include <xercesc/dom/DOMNode.hpp>

// How the engine names the DOM's elements and attributes: shared by its copy of a document and
// by the selections answered on the DOM itself, so that both see the same names.
namespace NmPlatform
{
// The local name; nodes made without namespaces (DOM level 1) have none, and their whole name
// serves.
const XMLCh* TreeName(const xercesc::DOMNode& node);

// Whether `attribute` declares a namespace, and the prefix it declares (null for the default one).
// Attributes set without namespaces (DOM level 1) declare by their name alone.
bool IsDeclaration(const xercesc::DOMNode& attribute, const XMLCh*& prefix);
} // namespace NmPlatform
