// Bytes from a socket peer through the whole handler chain of a connection, before and after
// authentication, over a scripted database: whatever they hold, each request ends in a response
// or the system's own error, never a crash, a hang or an allocation the bytes did not pay for.
#include "Database/Core/EventQueue.h"
#include "Database/Core/Logger.h"
#include "Database/Protocol/ClientInfo.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/Response.h"
#include "Database/Protocol/StreamRequestProcessor.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/RequestHandler.h"
#include "Database/Server/SecureRequestHandler.h"
#include "Database/Server/ServerClient.h"
#include "Database/Server/ServerInterfaces.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"
#include "TestSupport/ScriptedDatabaseFacade.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
using namespace NmDatabase;

class CmRunningServer : public ImServer, public ImAuthenticationHelperProvider
{
public:
    virtual ~CmRunningServer() = default;
    bool IsStopping() override { return false; }
    void RemoveEventListeners() override {}
    uint16_t GetSupportedAuthenticationMethods() override { return 5; }
    bool Authenticate(uint16_t method, const std::string& credential) override
    {
        return (method == 1 || method == 4) && credential == "right";
    }
};

// GetEvent waits as long as its text says, which a fuzzer must not; every other request passes.
class CmNoWaits : public ImRequestHandler
{
public:
    explicit CmNoWaits(std::unique_ptr<ImRequestHandler> inner)
        : m_inner(std::move(inner))
    {
    }
    std::unique_ptr<CmResponse> HandleRequest(CmRequest& request) override { return m_inner->HandleRequest(request); }
    std::unique_ptr<ImRequestHandler> Clone() const override { return std::make_unique<CmNoWaits>(m_inner->Clone()); }
    void Admit(const CmRequest& header) override
    {
        if (header.GetId() == 3)
            throw CmRequestError(QM_LOCATION, "no waits here", CmRequestError::MalformedKind);
        m_inner->Admit(header);
    }
    bool IsAuthenticated() const override { return m_inner->IsAuthenticated(); }
    bool EndsConnection() const override { return m_inner->EndsConnection(); }

private:
    std::unique_ptr<ImRequestHandler> m_inner;
};

alignas(16) unsigned char g_table[64];
alignas(16) unsigned char g_writeCursor[64];

struct SmWorld
{
    SmWorld()
    {
        database.m_table =
            IDatabaseAPI::table_ptr_t(std::shared_ptr<void>(), reinterpret_cast<NmInterface::ImTable*>(g_table));
        database.m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_writeCursor);
        database.m_readCursor = std::make_shared<NmTestSupport::CmScriptedReadCursor>(script);
    }

    std::shared_ptr<NmTestSupport::CmDatabaseScript> script = std::make_shared<NmTestSupport::CmDatabaseScript>();
    NmTestSupport::CmScriptedDatabaseFacade database{script};
    VoidLogger log;
    CmEventQueue events{&log, 0};
    CmRunningServer server;
};
} // namespace

// Byte 0: odd to authenticate first; the rest is the stream of requests, read one after another
// until it ends or a request ends the connection.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SmWorld world;
    if (size < 1)
        return 0;
    auto chain = std::make_unique<CmNoWaits>(
        std::make_unique<CmSecureRequestHandler>(std::make_unique<CmRequestHandler>(std::make_unique<CmServerClient>(
                                                     world.events, world.database, world.server)),
                                                 world.server, world.events, false));
    const SmClientInfo client{"fuzz", "127.0.0.1", 1, true};
    if (data[0] % 2 == 1)
    {
        CmRequestInfo authentication(117);
        authentication.SetNet64(CmRequestInfo::Value, 1);
        authentication.SetPart(CmRequestInfo::Text, "right");
        authentication.SetClientInfo(&client);
        chain->HandleRequest(authentication);
    }
    StreamRequestProcessor processor(std::move(chain));
    NmCommon::CmMemoryInputStream input(data + 1, size - 1);
    NmCommon::CmMemoryOutputStream output;
    try
    {
        // Each request takes at least its 8-byte header, so the input bounds the turns.
        while (true)
            processor.Process(&client, input, output);
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
