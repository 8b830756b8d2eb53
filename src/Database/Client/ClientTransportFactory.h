#pragma once

#include <memory>

namespace NmSocket
{
class CmStreamSocketClient;
}

namespace NmDatabase
{
class ImClientTransport;
class ImConnectionAttributes;

class ImClientTransportFactory
{
public:
    virtual std::unique_ptr<ImClientTransport> CreateTransport(const ImConnectionAttributes& attributes,
                                                               NmSocket::CmStreamSocketClient& socketClient) = 0;

protected:
    ~ImClientTransportFactory() = default;
};

// The one factory every client uses: the attributes make their own transport. Attributes of
// another class fail with std::bad_cast, which is no error of the system and passes unchanged.
class CmClientTransportFactory : public ImClientTransportFactory
{
public:
    static CmClientTransportFactory& GetInstance();
    std::unique_ptr<ImClientTransport> CreateTransport(const ImConnectionAttributes& attributes,
                                                       NmSocket::CmStreamSocketClient& socketClient) override;
};

// The factory's transport, never null: a missing one, or any failure that is not already a
// CmClientConnectionError, becomes CmClientConnectionError code 3 "Error opening connection to
// server!".
std::unique_ptr<ImClientTransport> CreateTransport(ImClientTransportFactory& factory,
                                                   const ImConnectionAttributes& attributes,
                                                   NmSocket::CmStreamSocketClient& socketClient);
} // namespace NmDatabase
