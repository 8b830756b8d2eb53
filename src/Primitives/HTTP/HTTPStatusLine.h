#pragma once

#include "Primitives/Common/OutputStream.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/HTTP/Token.h"

#include <string>

namespace NmHTTP
{
// The first line of a response: protocol version, three-digit status code and reason phrase.
// The numeric code is filled only by Receive.
class CmHTTPStatusLine
{
public:
    void SetHTTPVersion(const std::string& version) { m_version.text = version; }
    void SetStatusCode(const std::string& code) { m_statusCode.text = code; }
    void SetReasonPhrase(const std::string& phrase) { m_reasonPhrase.text = phrase; }

    // Throws CmHTTPError code ReceiveStatusLine.
    void Receive(CmHTTPParser& parser);
    // Throws CmHTTPError code SendStatusLine.
    void Send(NmCommon::ImOutputStream& stream) const;

    SmHTTPVersion m_version;
    SmStatusCode m_statusCode;
    SmToken m_reasonPhrase;
};
} // namespace NmHTTP
