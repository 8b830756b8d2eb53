#pragma once

#include "Primitives/File/Directory.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace NmDatabase::XML
{
// The value of the element's first attribute named exactly "version", or `defaultText`.
std::string ReadVersionAttribute(const rapidxml::xml_node<char>& element, const std::string& defaultText);

// The file holds a readable XML document with at least one node. Any error on the way (missing,
// unreadable, not well-formed) gives false; nothing is thrown.
bool IsValidXmlFile(const NmFile::CmDirectory& directory, const std::string& fileName);
} // namespace NmDatabase::XML
