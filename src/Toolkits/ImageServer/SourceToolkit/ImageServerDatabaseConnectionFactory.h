#pragma once

#include "Toolkits/ImageServer/Communication/ImageServerDatabaseConnection.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// Makes the connection an image-server source toolkit drives, by the configured media type.
class ImImageServerDatabaseConnectionFactory
{
public:
    virtual ~ImImageServerDatabaseConnectionFactory() = default;
    // Type 0 video (with privacy-mask support as asked), 1 audio, 2 metadata.
    virtual std::unique_ptr<NmImageServer::CmImageServerDatabaseConnection> CreateConnection(uint32_t connectionType,
                                                                                             bool privacyMask) = 0;
};

// The factory every toolkit uses; stateless, so one instance serves all of them. Another type
// throws std::logic_error "Unsupported connection type value".
class CmDefaultConnectionFactory final : public ImImageServerDatabaseConnectionFactory
{
public:
    std::unique_ptr<NmImageServer::CmImageServerDatabaseConnection> CreateConnection(uint32_t connectionType,
                                                                                     bool privacyMask) override;
    static CmDefaultConnectionFactory& Instance();
};
} // namespace NmToolkit
