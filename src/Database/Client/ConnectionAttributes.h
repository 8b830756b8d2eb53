#pragma once

#include <memory>

class CmServer;

namespace NmSocket
{
class CmStreamSocketClient;
}

namespace NmDatabase
{
class ImClientTransport;

// What a client connects to; the attributes make the connection's transport.
class ImConnectionAttributes
{
public:
    virtual ~ImConnectionAttributes() = default;
    virtual std::unique_ptr<ImConnectionAttributes> Clone() const = 0;
    virtual bool Equals(const ImConnectionAttributes& other) const = 0;
    virtual bool NotEquals(const ImConnectionAttributes& other) const = 0;
};

class CmConnectionAttributes : public ImConnectionAttributes
{
public:
    virtual std::unique_ptr<ImClientTransport> CreateTransport(NmSocket::CmStreamSocketClient& socketClient) const = 0;
};

// A server object of this process, reached without a socket on the caller's thread.
class CmInProcessConnectionAttributes : public CmConnectionAttributes
{
public:
    explicit CmInProcessConnectionAttributes(CmServer* server)
        : m_server(server)
    {
    }
    CmInProcessConnectionAttributes(const CmInProcessConnectionAttributes&) = default;
    CmInProcessConnectionAttributes& operator=(const CmInProcessConnectionAttributes&) = default;

    std::unique_ptr<ImConnectionAttributes> Clone() const override;
    // The same server object; attributes of another class are never equal.
    bool Equals(const ImConnectionAttributes& other) const override;
    bool NotEquals(const ImConnectionAttributes& other) const override;
    // A direct transport; the socket client is not used.
    std::unique_ptr<ImClientTransport> CreateTransport(NmSocket::CmStreamSocketClient& socketClient) const override;

    CmServer* GetServer() const { return m_server; }

private:
    CmServer* m_server;
};

// The one stateless maker of in-process attributes.
class CmInProcessAttributesFactory
{
public:
    static CmInProcessAttributesFactory& GetInstance();
    std::unique_ptr<CmInProcessConnectionAttributes> CreateAttributes(CmServer* server) const;
};
} // namespace NmDatabase
