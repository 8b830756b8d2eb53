/*
 * Gives a camera its connection: checks and hands on its XML description, and turns each camera
 * command into a request. Connecting from a description parses it here first, so text that cannot
 * be parsed or names no camera is turned down before the base class is asked to connect. Commands
 * share one path: the method passes SendCommand a lambda, which receives a request builder and an
 * id and returns the built request. The fixed pan, tilt and zoom moves go through Ptz, which
 * differs between them only in the word it sends. The device name is looked up under the API lock
 * in the description in force.
 */
#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

namespace NmImageServer
{
namespace
{
// Handed to the base class both when connecting and when updating, so the two name the same
// element. The path expressions in this class spell out "/camera" themselves and do not follow a
// change made here.
constexpr const char* Root = "camera";
} // namespace

// Delegates, so the multipart setting is made in one place and masks are on unless a caller passes
// false.
CmImageServerVideoDatabaseConnection::CmImageServerVideoDatabaseConnection()
    : CmImageServerVideoDatabaseConnection(true)
{
}

CmImageServerVideoDatabaseConnection::CmImageServerVideoDatabaseConnection(bool privacyMask)
{
    SetPrivacyMask(privacyMask);
    SetMultipartData(true);
}

std::string CmImageServerVideoDatabaseConnection::GetDeviceName()
{
    // Held until return, so the lookup and the reading of the attribute form one step under the
    // lock. Being declared before the document, it is also released after it.
    NmThread::CmCriticalSectionScope api(GetApiLock(), true);
    const auto document = GetDeviceXmlDocument();
    std::string name;
    if (!document)
        return name;
    // Without a camera node the name stays empty, the same answer as without a document.
    if (const auto camera = document->SelectSingleNode("/camera"))
        camera->GetAttributeValue("cameraid", name);
    return name;
}

bool CmImageServerVideoDatabaseConnection::ConnectFromDeviceXml(const std::string& deviceXml, bool alwaysStandardJpeg)
{
    // Declared outside the try block because the connect call after it needs all three values.
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document;
    std::string cameraId;
    bool transcodeAllFrames = false;
    try
    {
        NmXerces::CmXmlWrapper wrapper;
        document = wrapper.LoadXml(deviceXml);
        const auto camera = document->SelectSingleNode("/camera");
        // The id is required: a description that parses but has no "cameraid" ends here with
        // false, and no connect is tried.
        if (!camera || !camera->GetAttributeValue("cameraid", cameraId))
            return false;
        transcodeAllFrames = IsYes(*document, "/camera/transcode/allframes");
    }
    catch (const NmXerces::CmXmlError&)
    {
        // Malformed XML becomes a plain false. The connect call stands outside the try block, so
        // an XML error raised there would reach the caller instead of being taken for a bad
        // description.
        return false;
    }
    // Passes the parsed document along with the text it came from; both must describe the same
    // camera.
    return ConnectFromDocument(document, deviceXml, Root, cameraId, alwaysStandardJpeg, transcodeAllFrames);
}

bool CmImageServerVideoDatabaseConnection::Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                                                   const SmConnectParameters& parameters, const std::string& deviceXml,
                                                   bool alwaysStandardJpeg, bool secure)
{
    NmThread::CmCriticalSectionScope api(GetApiLock(), true);
    // The literal true takes the place of the transcode flag, which ConnectFromDeviceXml reads
    // from "/camera/transcode/allframes" instead.
    return DoConnect(host, port, cameraId, parameters, deviceXml, alwaysStandardJpeg, true, secure);
}

bool CmImageServerVideoDatabaseConnection::UpdateFromDeviceXml(const std::string& deviceXml)
{
    return UpdateFromDocument(deviceXml, Root);
}

bool CmImageServerVideoDatabaseConnection::GetAlarms(int64_t startTime, int64_t stopTime)
{
    // The lambda captures the arguments by reference, as do the other commands with arguments, so
    // it may only run before SendCommand returns; keeping it for later would leave dangling
    // references.
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateAlarmsBetweenRequest(id, startTime, stopTime); });
}

// Told apart from the other overload by the number of arguments alone: two ask for the alarms
// between two times, three for a number of alarms around one time.
bool CmImageServerVideoDatabaseConnection::GetAlarms(int64_t centerTime, int32_t numberOfAlarms, int64_t timeSpan)
{
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateAlarmsAroundRequest(id, centerTime, numberOfAlarms, timeSpan); });
}

bool CmImageServerVideoDatabaseConnection::GetAviInformation(int64_t startTime, int64_t stopTime)
{
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateAviInformationRequest(id, startTime, stopTime); });
}

// The word goes to the builder as given and is not checked here, so a misspelt one in a caller
// below would still compile.
bool CmImageServerVideoDatabaseConnection::Ptz(const std::string& command)
{
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreatePtzRequest(id, command); });
}

bool CmImageServerVideoDatabaseConnection::PtzLeft()
{
    return Ptz("left");
}
bool CmImageServerVideoDatabaseConnection::PtzRight()
{
    return Ptz("right");
}
bool CmImageServerVideoDatabaseConnection::PtzUp()
{
    return Ptz("up");
}
bool CmImageServerVideoDatabaseConnection::PtzDown()
{
    return Ptz("down");
}
bool CmImageServerVideoDatabaseConnection::PtzUpLeft()
{
    return Ptz("upleft");
}
bool CmImageServerVideoDatabaseConnection::PtzDownLeft()
{
    return Ptz("downleft");
}
bool CmImageServerVideoDatabaseConnection::PtzUpRight()
{
    return Ptz("upright");
}
bool CmImageServerVideoDatabaseConnection::PtzDownRight()
{
    return Ptz("downright");
}
bool CmImageServerVideoDatabaseConnection::PtzHome()
{
    return Ptz("home");
}
bool CmImageServerVideoDatabaseConnection::PtzZoomIn()
{
    return Ptz("zoomin");
}
bool CmImageServerVideoDatabaseConnection::PtzZoomOut()
{
    return Ptz("zoomout");
}

bool CmImageServerVideoDatabaseConnection::PtzCenter(int32_t referenceWidth, int32_t referenceHeight, int32_t centerX,
                                                     int32_t centerY, int32_t zoom)
{
    // All five values have the same type, so swapped arguments compile without a warning; keep
    // this order in step with the builder's.
    return SendCommand(
        true, false,
        [&](CmCommandRequestBuilder& builder, uint32_t id)
        { return builder.CreatePtzCenterRequest(id, referenceWidth, referenceHeight, centerX, centerY, zoom); });
}

bool CmImageServerVideoDatabaseConnection::PtzRectangle(int32_t referenceWidth, int32_t referenceHeight, int32_t left,
                                                        int32_t top, int32_t right, int32_t bottom)
{
    return SendCommand(
        true, false,
        [&](CmCommandRequestBuilder& builder, uint32_t id)
        { return builder.CreatePtzRectangleRequest(id, referenceWidth, referenceHeight, left, top, right, bottom); });
}

// Unlike the single moves, this hands over a whole document through its own builder call and does
// not pass through Ptz.
bool CmImageServerVideoDatabaseConnection::PtzCommandList(const std::string& commandList)
{
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreatePtzCommandRequest(id, commandList); });
}

bool CmImageServerVideoDatabaseConnection::GoToPreset(const std::string& presetName)
{
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreatePresetRequest(id, presetName); });
}

bool CmImageServerVideoDatabaseConnection::TriggerOutput(const std::string& outputName)
{
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateOutputRequest(id, outputName); });
}

bool CmImageServerVideoDatabaseConnection::SetPreset(int32_t presetNumber, const std::string& presetName)
{
    // Takes number and name together, whereas GoToPreset picks a preset by name alone.
    return SendCommand(true, false,
                       [&](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateSetPresetRequest(id, presetNumber, presetName); });
}

bool CmImageServerVideoDatabaseConnection::GetPresetList()
{
    // Needs nothing but the id, hence the empty capture. The result is only SendCommand's bool;
    // the list itself is not returned from here.
    return SendCommand(true, false,
                       [](CmCommandRequestBuilder& builder, uint32_t id)
                       { return builder.CreateGetPresetListRequest(id); });
}
} // namespace NmImageServer
