/*
 * Turns the numeric media type of a configuration into a concrete database connection, which the
 * caller then owns.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerDatabaseConnectionFactory.h"

#include "Toolkits/ImageServer/Communication/ImageServerAudioDatabaseConnection.h"
#include "Toolkits/ImageServer/Communication/ImageServerMetaDataDatabaseConnection.h"
#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"

#include <stdexcept>

namespace NmToolkit
{
std::unique_ptr<NmImageServer::CmImageServerDatabaseConnection> CmDefaultConnectionFactory::CreateConnection(
    uint32_t connectionType, bool privacyMask)
{
    switch (connectionType)
    {
    // The privacy-mask choice reaches the video connection alone; types 1 and 2 ignore the
    // argument.
    case 0: return std::make_unique<NmImageServer::CmImageServerVideoDatabaseConnection>(privacyMask);
    case 1: return std::make_unique<NmImageServer::CmImageServerAudioDatabaseConnection>();
    case 2: return std::make_unique<NmImageServer::CmImageServerMetaDataDatabaseConnection>();
    default: throw std::logic_error("Unsupported connection type value");
    }
}

CmDefaultConnectionFactory& CmDefaultConnectionFactory::Instance()
{
    // Built on first use, once even when several threads arrive together, and kept until the
    // program exits, so a toolkit can hold a plain pointer to it.
    static CmDefaultConnectionFactory factory;
    return factory;
}
} // namespace NmToolkit
