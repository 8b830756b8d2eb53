#include "Primitives/HTTP/HTTPRequestLine.h"

#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPError.h"
#include "Primitives/HTTP/HTTPOutput.h"

namespace NmHTTP
{
void CmHTTPRequestLine::Receive(CmHTTPParser& parser)
{
    try
    {
        parser.ParseMethod(&m_method);
        parser.MatchSP(nullptr);
        parser.ParseRequestURI(&m_requestURI);
        if (parser.CheckCR() || parser.CheckLF())
        {
            m_version.text = parser.GetDefaultProtocol() + "/0.9";
            m_version.major = 0;
            m_version.minor = 9;
        }
        else
        {
            parser.MatchSP(nullptr);
            parser.ParseHTTPVersion(&m_version);
        }
        parser.MatchLineEnd();
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error receiving request line!", CmHTTPError::ReceiveRequestLine);
    }
}

void CmHTTPRequestLine::Send(NmCommon::ImOutputStream& stream) const
{
    try
    {
        std::string line = m_method.text + ' ' + m_requestURI.text;
        if (m_version.text != "HTTP/0.9")
            line += ' ' + m_version.text;
        line += "\r\n";
        WriteAll(stream, line);
    }
    catch (...)
    {
        RethrowAsHTTPError(QM_LOCATION, "Error sending request line!", CmHTTPError::SendRequestLine);
    }
}
} // namespace NmHTTP
