#pragma once

#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketConnection.h"

#include <cstdint>
#include <string>

// What the index, search and assistant toolkits do alike on their TCP connection to a search
// server.
namespace NmToolkit
{
// Opens `client` and connects to the server without TLS, waiting at most `timeout` ms (no limit
// when negative); the connection is blocking with 64 KiB socket buffers. No connection:
// NmError::CmError "Connection to server timed out!" located at `location`.
NmSocket::CmStreamSocketConnection* ConnectToSearchServer(NmSocket::CmStreamSocketClient& client,
                                                          const std::string& host, uint16_t port, int64_t timeout,
                                                          const std::string& location);

// Reads a response whole: its status line, headers and "Content-Length" bytes of body. Status
// 200: the body. Any other: NmError::CmError located at `location` with the body's text, or
// "Unknown error!" without one.
std::string ReceiveSearchServerResponse(NmHTTP::CmHTTPParser& parser, const std::string& location);
} // namespace NmToolkit
