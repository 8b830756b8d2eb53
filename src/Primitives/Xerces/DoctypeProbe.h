#pragma once

#include <string>

namespace NmXerces
{
// Whether the text's prolog holds a document type declaration, read by the library itself so
// that every encoding counts; the read stops at the declaration or at the first element. Used
// to name the cause when a parse that refuses such declarations fails.
bool HasDoctype(const std::string& xml);
} // namespace NmXerces
