#pragma once

#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"

namespace NmImageServer
{
// The connection of a metadata device: a camera connection that does not connect from a device
// description, and whose Connect never asks for standard JPEG or transcoding.
class CmImageServerMetaDataDatabaseConnection : public CmImageServerVideoDatabaseConnection
{
public:
    CmImageServerMetaDataDatabaseConnection() = default;
    ~CmImageServerMetaDataDatabaseConnection() override = default;

    bool ConnectFromDeviceXml(const std::string& deviceXml, bool alwaysStandardJpeg) override;
    bool Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                 const SmConnectParameters& parameters, const std::string& deviceXml, bool alwaysStandardJpeg,
                 bool secure) override;
    using CmImageServerVideoDatabaseConnection::Connect;
};
} // namespace NmImageServer
