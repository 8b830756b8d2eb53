/*
 * Refuses every device description and forwards an explicit Connect to the base connection,
 * dropping the standard-JPEG flag on the way.
 */
#include "Toolkits/ImageServer/Communication/ImageServerMetaDataDatabaseConnection.h"

namespace NmImageServer
{
bool CmImageServerMetaDataDatabaseConnection::ConnectFromDeviceXml(const std::string&, bool)
{
    return false;
}

bool CmImageServerMetaDataDatabaseConnection::Connect(const std::string& host, uint16_t port,
                                                      const std::string& cameraId,
                                                      const SmConnectParameters& parameters,
                                                      const std::string& deviceXml, bool, bool secure)
{
    // The qualified name skips the camera class's Connect and virtual dispatch, so no transcoding
    // choice is made in between.
    return CmImageServerConnection::Connect(host, port, cameraId, parameters, deviceXml, secure);
}
} // namespace NmImageServer
