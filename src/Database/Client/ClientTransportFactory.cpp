#include "Database/Client/ClientTransportFactory.h"

#include "Database/Client/ClientTransport.h"
#include "Database/Client/ConnectionAttributes.h"
#include "Database/ClientErrors/ClientError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
CmClientTransportFactory& CmClientTransportFactory::GetInstance()
{
    static CmClientTransportFactory instance;
    return instance;
}

std::unique_ptr<ImClientTransport> CmClientTransportFactory::CreateTransport(
    const ImConnectionAttributes& attributes, NmSocket::CmStreamSocketClient& socketClient)
{
    return dynamic_cast<const CmConnectionAttributes&>(attributes).CreateTransport(socketClient);
}

std::unique_ptr<ImClientTransport> CreateTransport(ImClientTransportFactory& factory,
                                                   const ImConnectionAttributes& attributes,
                                                   NmSocket::CmStreamSocketClient& socketClient)
{
    std::unique_ptr<ImClientTransport> transport;
    try
    {
        transport = factory.CreateTransport(attributes, socketClient);
    }
    catch (const CmClientConnectionError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error opening connection to server!", 3, error);
    }
    if (!transport)
        throw CmClientConnectionError(QM_LOCATION, "Error opening connection to server!", 3);
    return transport;
}
} // namespace NmDatabase
