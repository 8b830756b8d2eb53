#pragma once

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace NmDatabase::XML
{
// The deepest element nesting the bank documents accept; they use four levels. RapidXml recurses
// once per level, so deeper input would exhaust the stack.
constexpr size_t MaximumBankDocumentDepth = 32;

// Parses `text` (zero-terminated, changed in place; the document points into it) with RapidXml's
// default decoding. Refuses nesting deeper than MaximumBankDocumentDepth before parsing and any
// document type declaration. Failures are "XML Parse error:" and the reason, an NmError::CmError
// thrown with `function` and `line` as its location.
void ParseBankDocument(rapidxml::xml_document<char>& document, std::vector<char>& text);

// A copy of `text` with its terminating zero, for ParseBankDocument, allocated once.
std::vector<char> BankDocumentBuffer(std::string_view text);
// The same copy into `buffer`, reusing its storage: for reading many documents.
void FillBankDocumentBuffer(std::vector<char>& buffer, std::string_view text);
} // namespace NmDatabase::XML
