#pragma once

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/Request.h"
#include "Database/Server/ServerInterfaces.h"

#include "Primitives/Common/MemoryOutputStream.h"
#include "Primitives/Socket/StreamSocketConnection.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Clients of the socket road in tests and benchmarks; header-only, as benchmarks link no test
// library.
namespace NmDatabaseTest
{
// Takes the one credential these clients know.
class CmRightVerifier : public NmDatabase::ImAuthenticationVerifier
{
public:
    bool Verify(const std::string& credential) override { return credential == "right"; }
};

// The bytes a client sends for the request.
inline std::string RequestBytes(NmDatabase::CmRequest& request)
{
    NmCommon::CmMemoryOutputStream sink;
    NmDatabase::NetworkBlockingOutputStream output(sink);
    request.SendRequest(output);
    return sink.GetData();
}

inline void WriteAll(NmSocket::CmStreamSocketConnection& connection, const char* bytes, uint64_t size)
{
    for (uint64_t sent = 0; sent < size;)
        sent += connection.Write(bytes + sent, size - sent, NmSocket::CmStreamSocketConnection::mode_default);
}

// `size` bytes, the last of them left in `buffer`.
inline void ReadAll(NmSocket::CmStreamSocketConnection& connection, std::vector<char>& buffer, uint64_t size)
{
    for (uint64_t got = 0; got < size;)
        got += connection.Read(buffer.data(), std::min<uint64_t>(buffer.size(), size - got),
                               NmSocket::CmStreamSocketConnection::mode_default);
}
// Exactly `size` bytes.
inline std::string ReadBytes(NmSocket::CmStreamSocketConnection& connection, uint64_t size)
{
    std::string bytes(size, '\0');
    for (uint64_t got = 0; got < size;)
        got += connection.Read(bytes.data() + got, size - got, NmSocket::CmStreamSocketConnection::mode_default);
    return bytes;
}
} // namespace NmDatabaseTest
