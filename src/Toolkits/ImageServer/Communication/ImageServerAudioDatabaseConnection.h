#pragma once

#include "Toolkits/ImageServer/Communication/ImageServerDatabaseConnection.h"

namespace NmImageServer
{
// The connection of an audio device, described by an "audiodevice" element:
//     <audiodevice><guid>...</guid><serveruri>https://server:8443</serveruri>
//       <connectparam>id=...&amp;connectiontoken=...</connectparam><displayname>Hall</displayname>
//       <timerestriction><starttime>RFC 3339</starttime><endtime>RFC 3339</endtime></timerestriction>
//     </audiodevice>
// ("hostname" and "port" may stand for "serveruri"). Takes multipart replies, no privacy masks;
// never asks for standard JPEG or transcoding.
class CmImageServerAudioDatabaseConnection : public CmImageServerDatabaseConnection
{
public:
    CmImageServerAudioDatabaseConnection();
    ~CmImageServerAudioDatabaseConnection() override = default;

    // "displayname" of the description in force; empty while not connected.
    std::string GetDeviceName() override;
    bool ConnectFromDeviceXml(const std::string& deviceXml, bool alwaysStandardJpeg) override;
    bool Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                 const SmConnectParameters& parameters, const std::string& deviceXml, bool alwaysStandardJpeg,
                 bool secure) override;
    using CmImageServerDatabaseConnection::Connect;
    bool UpdateFromDeviceXml(const std::string& deviceXml) override;
};
} // namespace NmImageServer
