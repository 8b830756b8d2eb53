#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <string>

namespace NmXerces
{
// What the parser lets pass although the bytes contradict their encoding: a declaration of a
// 16-bit encoding over bytes read as an 8-bit one, and a UTF-8 sequence cut short at the very
// end of the input (the reader stops there without a word). Returns why the document is
// malformed, or an empty text when it is not.
std::string FindEncodingFault(const xercesc::DOMDocument& document, const std::string& bytes);
} // namespace NmXerces
