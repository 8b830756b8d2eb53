#pragma once

#include "Primitives/Common/OutputStream.h"

#include <string>

// The answers the query and the assistant connections write alike. Both only write; the
// caller flushes.
namespace NmToolkit
{
// Status 200 with neither header nor body.
void WriteOkResponse(NmCommon::ImOutputStream& output);
// `statusLine` ("200 OK", "501 Not Implemented") with "Content-Type" and `text` as the body;
// "Content-Length" only when there is a body.
void WriteTextResponse(NmCommon::ImOutputStream& output, const char* statusLine, const std::string& text);
} // namespace NmToolkit
