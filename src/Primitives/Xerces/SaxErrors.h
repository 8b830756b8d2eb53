#pragma once

#include <string>

namespace NmXerces
{
// For catch (...) blocks of the streaming reader: rethrows the exception in flight as the
// system's own error at `location` (an NmError::CmError unchanged; the library's SAX parse, SAX
// and XML exceptions as NmError::CmError with their text, a parse exception with line, column
// and ids). Returns for any other exception, which the caller then replaces with its own.
void RethrowSaxException(const std::string& location);
} // namespace NmXerces
