/*
 * Connects to a search server and reads its unstreamed responses. The caller attaches a parser to
 * the connection from the first function and passes that parser to the second, once for each
 * response it expects. Failures that these functions detect themselves are thrown with the
 * caller's location.
 */
#include "Toolkits/MetadataSearch/Clients/SearchServerClient.h"

#include "Primitives/Common/Error.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPStatusLine.h"
#include "Primitives/TimeStamp/TimeSpan.h"

namespace NmToolkit
{
namespace
{
constexpr uint32_t SocketBufferSize = 65536;
} // namespace

NmSocket::CmStreamSocketConnection* ConnectToSearchServer(NmSocket::CmStreamSocketClient& client,
                                                          const std::string& host, uint16_t port, int64_t timeout,
                                                          const std::string& location)
{
    client.Open();
    // The socket layer refuses negative spans; its no-limit form is 0xFFFFFFFF ms and more.
    const int64_t span = timeout < 0 ? int64_t{0xFFFFFFFF} : timeout;
    NmSocket::CmStreamSocketConnection* connection =
        client.Connect(port, host, NmTimeStamp::CmTimeSpan(0, 0, 0, 0, span), nullptr);
    if (connection == nullptr)
        throw NmError::CmError(location, "Connection to server timed out!");
    connection->SetMode(NmCommon::ImStreamTypes::mode_blocking);
    connection->SetReceiveBufferSize(SocketBufferSize);
    connection->SetSendBufferSize(SocketBufferSize);
    return connection;
}

std::string ReceiveSearchServerResponse(NmHTTP::CmHTTPParser& parser, const std::string& location)
{
    NmHTTP::CmHTTPStatusLine status;
    status.Receive(parser);
    NmHTTP::CmHTTPMessageHeaders headers;
    headers.Receive(parser);
    NmHTTP::CmHTTPMessageBody body;
    // With a length of 0 nothing more is read from the stream, and the text below comes out empty.
    if (const uint64_t length = headers.GetContentLength(); length != 0)
        body.Receive(parser, length);
    std::string text(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength());
    // The status is judged only after the body has been read, so a refused request also leaves the
    // parser at the start of the next response and the connection stays in step.
    if (status.m_statusCode.code == 200)
        return text;
    throw NmError::CmError(location, text.empty() ? "Unknown error!" : text);
}
} // namespace NmToolkit
