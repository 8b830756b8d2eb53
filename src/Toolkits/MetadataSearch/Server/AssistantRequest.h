#pragma once

#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"

#include <string>

namespace NmToolkit
{
// Runs one assistant request document on `assistant`, as the server and the in-process client
// do alike. A root element named exactly "erase" is handled here: its `from` and `to` (RFC 3339
// with a zone) go to Erase as milliseconds since 1970, `from` first and in whatever order they
// come, and `response` is left alone. Any other document goes to ProcessRequest whole.
// Errors: a text that is no XML, NmError::CmError (the XML wrapper's); a missing or bad time,
// CmInvalidArgumentError<2> or <1> naming the attribute; the plug-in's refusal, its error.
void RunAssistantRequest(CmSearchEngineAssistant& assistant, const std::string& request, std::string& response);
} // namespace NmToolkit
