#include "Toolkits/ImageServer/Communication/ImageServerAudioDatabaseConnection.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

namespace NmImageServer
{
namespace
{
constexpr const char* Root = "audiodevice";
} // namespace

CmImageServerAudioDatabaseConnection::CmImageServerAudioDatabaseConnection()
{
    SetMultipartData(true);
    SetPrivacyMask(false);
}

std::string CmImageServerAudioDatabaseConnection::GetDeviceName()
{
    NmThread::CmCriticalSectionScope api(GetApiLock(), true);
    const auto document = GetDeviceXmlDocument();
    std::string name;
    if (!document)
        return name;
    if (const auto node = document->SelectSingleNode("/audiodevice/displayname"))
        node->GetValue(name);
    return name;
}

bool CmImageServerAudioDatabaseConnection::ConnectFromDeviceXml(const std::string& deviceXml, bool)
{
    std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document;
    std::string deviceId;
    try
    {
        NmXerces::CmXmlWrapper wrapper;
        document = wrapper.LoadXml(deviceXml);
        const auto guid = document->SelectSingleNode("/audiodevice/guid");
        if (!guid || !guid->GetValue(deviceId))
            return false;
    }
    catch (const NmXerces::CmXmlError&)
    {
        return false;
    }
    return ConnectFromDocument(document, deviceXml, Root, deviceId, false, false);
}

bool CmImageServerAudioDatabaseConnection::Connect(const std::string& host, uint16_t port, const std::string& cameraId,
                                                   const SmConnectParameters& parameters, const std::string& deviceXml,
                                                   bool, bool secure)
{
    return CmImageServerConnection::Connect(host, port, cameraId, parameters, deviceXml, secure);
}

bool CmImageServerAudioDatabaseConnection::UpdateFromDeviceXml(const std::string& deviceXml)
{
    return UpdateFromDocument(deviceXml, Root);
}
} // namespace NmImageServer
