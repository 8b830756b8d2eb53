#pragma once

#include "Primitives/Common/OutputStream.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/HTTP/Token.h"

#include <string>

namespace NmHTTP
{
// The first line of a request: method, request URI and protocol version. A line without a version
// (the simple request form) reads as version 0.9 and is sent again without one.
class CmHTTPRequestLine
{
public:
    void SetMethod(const std::string& method) { m_method.text = method; }
    void SetRequestURI(const std::string& uri) { m_requestURI.text = uri; }
    void SetHTTPVersion(const std::string& version) { m_version.text = version; }

    // Throws CmHTTPError code ReceiveRequestLine.
    void Receive(CmHTTPParser& parser);
    // Throws CmHTTPError code SendRequestLine.
    void Send(NmCommon::ImOutputStream& stream) const;

    SmToken m_method;
    SmToken m_requestURI;
    SmHTTPVersion m_version;
};
} // namespace NmHTTP
