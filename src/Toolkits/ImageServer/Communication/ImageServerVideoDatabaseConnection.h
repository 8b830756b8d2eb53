#pragma once

#include "MediaProcessing/Video/ImmerVision/PanoramicLensConfiguration.h"
#include "Primitives/Common/CountedPtr.h"
#include "Toolkits/ImageServer/Communication/ImageServerDatabaseConnection.h"

#include <cstdint>
#include <string>

namespace NmImageServer
{
// The connection of a camera, described by a "camera" element:
//     <camera cameraid="..."><serveruri>https://server:8443</serveruri>
//       <connectparam>id=...&amp;connectiontoken=...</connectparam>
//       <transcode><allframes>yes</allframes></transcode> <timerestriction>...</timerestriction>
//       <ptz><ptzcenter>yes</ptzcenter>...</ptz> <ipix>...</ipix> <panoramiclens>...</panoramiclens>
//     </camera>
// ("hostname" and "port" may stand for "serveruri"). Adds the camera commands (alarms, PTZ,
// presets, outputs) and answers questions about the camera from the description in force,
// which it reads anew at each question and only while connected (false or nothing otherwise).
// Takes multipart replies; privacy masks unless built without them.
class CmImageServerVideoDatabaseConnection : public CmImageServerDatabaseConnection
{
public:
    using lens_ptr_t = NmCountedPtr::CmCountedPtrTSFast<NmMediaProcessing::ImPanoramicLensConfiguration>;

    CmImageServerVideoDatabaseConnection();
    explicit CmImageServerVideoDatabaseConnection(bool privacyMask);
    ~CmImageServerVideoDatabaseConnection() override = default;

    // The "cameraid" of the description in force; empty while not connected.
    std::string GetDeviceName() override;
    bool ConnectFromDeviceXml(const std::string& deviceXml, bool alwaysStandardJpeg) override;
    // Always asks the server to transcode all frames.
    bool Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                 const SmConnectParameters& parameters, const std::string& deviceXml, bool alwaysStandardJpeg,
                 bool secure) override;
    using CmImageServerDatabaseConnection::Connect;
    bool UpdateFromDeviceXml(const std::string& deviceXml) override;

    // Times and spans in milliseconds.
    virtual bool GetAlarms(int64_t startTime, int64_t stopTime);
    virtual bool GetAlarms(int64_t centerTime, int32_t numberOfAlarms, int64_t timeSpan);
    virtual bool GetAviInformation(int64_t startTime, int64_t stopTime);
    virtual bool PtzLeft();
    virtual bool PtzRight();
    virtual bool PtzUp();
    virtual bool PtzDown();
    virtual bool PtzUpLeft();
    virtual bool PtzDownLeft();
    virtual bool PtzUpRight();
    virtual bool PtzDownRight();
    virtual bool PtzHome();
    virtual bool PtzZoomIn();
    virtual bool PtzZoomOut();
    virtual bool PtzCenter(int32_t referenceWidth, int32_t referenceHeight, int32_t centerX, int32_t centerY,
                           int32_t zoom);
    virtual bool PtzRectangle(int32_t referenceWidth, int32_t referenceHeight, int32_t left, int32_t top, int32_t right,
                              int32_t bottom);
    // A document whose root is "commandlist".
    virtual bool PtzCommandList(const std::string& commandList);
    virtual bool GoToPreset(const std::string& presetName);
    virtual bool TriggerOutput(const std::string& outputName);
    virtual bool SetPreset(int32_t presetNumber, const std::string& presetName);
    virtual bool GetPresetList();

    virtual bool IsIpixEnabled();
    // Reads radius x and y, center x and y, ceiling mount, pan, tilt and zoom in this order and
    // stops at the first one missing (those before it are written); true when all were read. A
    // value that is no number throws NmXerces::CmXmlError.
    virtual bool GetIpixParameters(uint32_t& radiusX, uint32_t& radiusY, uint32_t& centerX, uint32_t& centerY,
                                   bool& ceilingMount, float& pan, float& tilt, float& zoom);
    // The preset whose "name" attribute equals the name; as GetIpixParameters for its values.
    virtual bool GetIpixPreset(const std::string& presetName, float& pan, float& tilt, float& zoom);
    virtual bool SupportsPtzCenter();
    virtual bool SupportsPtzRectangle();
    virtual bool SupportsPtzScaleZoom();
    virtual bool SupportsPtzJoystick();
    virtual bool SupportsPtzVirtualJoystick();
    virtual bool IsPanoramicLensEnabled();
    // Resets `lens`, then holds the lens the description gives; false when it gives none.
    virtual bool GetPanoramicLens(lens_ptr_t& lens);

private:
    bool Ptz(const std::string& command);
    // Whether the description in force says "yes" at `path`; false while not connected.
    bool ReadsYes(const std::string& path);
};
} // namespace NmImageServer
