#pragma once

namespace NmToolkit
{
// A search-server connection's protocol handler, chosen by the connection's first request and
// kept for the connection's whole life. Every call comes from the connection's own thread; a
// protocol fault is thrown as NmError::CmError and ends the connection without a response.
class ImServerConnection
{
public:
    virtual ~ImServerConnection() = default;
    // Reads and answers the first request, whose request line has been read already.
    virtual void Connected() = 0;
    virtual void Disconnected() = 0;
    // Bytes of a later request are waiting.
    virtual void ReadyForRead() = 0;
    // The socket takes data, and the handler asked to write.
    virtual void ReadyForWrite() = 0;
};
} // namespace NmToolkit
