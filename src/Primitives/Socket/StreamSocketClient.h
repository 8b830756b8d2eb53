#pragma once

#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <list>
#include <string>

#include <netdb.h>

namespace NmSocket
{
class CmSocketCancelObject;

// Opens outgoing TCP connections, optionally over TLS, and keeps each one it made until it is
// closed. Used by one thread at a time; a connect can be aborted from another thread through its
// cancel object.
class CmStreamSocketClient
{
public:
    CmStreamSocketClient() = default;
    CmStreamSocketClient(const CmStreamSocketClient&) = delete;
    CmStreamSocketClient& operator=(const CmStreamSocketClient&) = delete;
    ~CmStreamSocketClient();

    // Failures: CmSocketError kind 2 (Open), kind 3 (Close, which closes every connection).
    void Open();
    void Close();
    // TLS for every later connect, with the server certificate's chain and host name checked.
    // The arguments change nothing; a second call changes nothing either.
    void EnableSSL(const std::string& storeName, bool flag, const std::string& certificateName);

    // Resolves the host and tries each address in turn, each with the whole time-out, the TLS
    // handshake included; a cancellation ends the whole connect. Returns the connection
    // (blocking, linger on for 5 seconds), or null when no address answered in time or the
    // connect was cancelled quietly. A connect the cancel object cancels with
    // throwOnCancel is CmSocketError kind 0; the last address's failure is kind 5. The
    // connection stays valid until CloseConnection or Close.
    CmStreamSocketConnection* Connect(uint16_t port, const std::string& host, const NmTimeStamp::CmTimeSpan& timeout,
                                      CmSocketCancelObject* cancel);
    // Closes and forgets a connection of this client; anything else is ignored.
    void CloseConnection(CmStreamSocketConnection* connection);

private:
    // False when the address did not answer in time, or (`cancelled` set) a quiet cancellation
    // ended the attempt.
    bool DoConnect(const addrinfo& entry, CmStreamSocketConnection& connection, const std::string& hostName,
                   const NmTimeStamp::CmTimeSpan& timeout, CmSocketCancelObject* cancel, bool& cancelled);

    bool m_open = false;
    std::list<CmStreamSocketConnection> m_connections;
    bool m_useTls = false;
};
} // namespace NmSocket
