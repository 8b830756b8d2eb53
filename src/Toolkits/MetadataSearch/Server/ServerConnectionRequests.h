#pragma once

#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPParser.h"

#include <map>
#include <string>

// What the index, query and assistant connections read alike from a configuration request. The
// refusals are NmError::CmError located at `location`, the caller's method.
namespace NmToolkit
{
// "DeviceId", not empty, and "ObjectsTracked", exactly "true" or "false".
void ReadDeviceFields(const NmHTTP::CmHTTPMessageHeaders& headers, std::string& deviceId, bool& objectsTracked,
                      const std::string& location);

// Reads the chunked body as pairs of a property name and its engine XML up to the last chunk,
// and the trailer after it, into `declarations` (emptied first). A name without XML, and a name
// given twice (refused with `duplicateText`), end the request.
void ReceiveDeclarations(NmHTTP::CmHTTPParser& parser, std::map<std::string, std::string>& declarations,
                         const std::string& location, const char* duplicateText);
} // namespace NmToolkit
