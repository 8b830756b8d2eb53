#include "Primitives/HTTP/HTTPStatusLine.h"

#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPOutput.h"

namespace NmHTTP
{
void CmHTTPStatusLine::Receive(CmHTTPParser& parser)
{
    try
    {
        parser.ParseHTTPVersion(&m_version);
        parser.MatchSP(nullptr);
        parser.ParseStatusCode(&m_statusCode);
        parser.MatchSP(nullptr);
        parser.ParseReasonPhrase(&m_reasonPhrase);
        parser.MatchLineEnd();
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error receiving status line!", CmHTTPError::ReceiveStatusLine);
    }
}

void CmHTTPStatusLine::Send(NmCommon::ImOutputStream& stream) const
{
    try
    {
        WriteAll(stream, m_version.text + ' ' + m_statusCode.text + ' ' + m_reasonPhrase.text + "\r\n");
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error sending status line!", CmHTTPError::SendStatusLine);
    }
}
} // namespace NmHTTP
