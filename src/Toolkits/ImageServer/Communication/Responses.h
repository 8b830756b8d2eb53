#pragma once

#include "Toolkits/ImageServer/Communication/ResponseBase.h"

#include <cstdint>
#include <string>

// The method responses and the live-status package. Their fields are plain values: the parser
// sets them, consumers read them.
namespace NmImageServer
{
// An answer that carries nothing but its request id.
template <EmResponseType::type_t Type> class CmPlainResponse : public CmResponseBase
{
public:
    explicit CmPlainResponse(uint32_t requestId)
        : CmResponseBase(Type, requestId)
    {
    }
};

using CmStopResponse = CmPlainResponse<EmResponseType::Stop>;
using CmPtzResponse = CmPlainResponse<EmResponseType::Ptz>;
using CmPtzCenterResponse = CmPlainResponse<EmResponseType::PtzCenter>;
using CmPtzRectangleResponse = CmPlainResponse<EmResponseType::PtzRectangle>;
using CmPtzCommandResponse = CmPlainResponse<EmResponseType::PtzCommand>;
using CmPresetResponse = CmPlainResponse<EmResponseType::Preset>;
using CmOutputResponse = CmPlainResponse<EmResponseType::Output>;
using CmChangeLiveCompressionRateResponse = CmPlainResponse<EmResponseType::ChangeLiveCompressionRate>;
// The server's answers to browsing: started, stopped, moved to a time, playing (either way),
// stopped playing.
using CmBrowseStart = CmPlainResponse<EmResponseType::BrowseStart>;
using CmBrowseEnd = CmPlainResponse<EmResponseType::BrowseEnd>;
using CmBrowseGoto = CmPlainResponse<EmResponseType::BrowseGoto>;
using CmBrowsePlay = CmPlainResponse<EmResponseType::BrowsePlay>;
using CmBrowseStop = CmPlainResponse<EmResponseType::BrowseStop>;

class CmConnectResponse : public CmResponseBase
{
public:
    explicit CmConnectResponse(uint32_t requestId)
        : CmResponseBase(EmResponseType::Connect, requestId)
    {
    }

    bool connected = false;
    std::string errorReason;       // when not connected
    std::string cameraDescription; // the "camera" element as XML, when connected
    bool connectUpdateSupported = false;
    int32_t privacyMaskVersion = -1; // -1 not announced, -2 announced without a number
    int32_t adaptiveStreamingVersion = 0;
    int32_t adaptivePlaybackVersion = 0;
};

class CmConnectUpdateResponse : public CmResponseBase
{
public:
    explicit CmConnectUpdateResponse(uint32_t requestId)
        : CmResponseBase(EmResponseType::ConnectUpdate, requestId)
    {
    }

    bool connected = false;
    std::string errorReason;
};

class CmAlarmsResponse : public CmResponseBase
{
public:
    explicit CmAlarmsResponse(uint32_t requestId)
        : CmResponseBase(EmResponseType::Alarms, requestId)
    {
    }

    std::string errorReason;
    std::string alarms; // the "alarms" element as XML
};

class CmAviInfoResponse : public CmResponseBase
{
public:
    explicit CmAviInfoResponse(uint32_t requestId)
        : CmResponseBase(EmResponseType::AviInfo, requestId)
    {
    }

    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t depth = 0;
    int16_t framesPerSecond = 0; // 1 or more
};

class CmSetPresetResponse : public CmResponseBase
{
public:
    explicit CmSetPresetResponse(uint32_t requestId)
        : CmResponseBase(EmResponseType::SetPreset, requestId)
    {
    }

    int16_t result = 0;
};

class CmPresetListResponse : public CmResponseBase
{
public:
    explicit CmPresetListResponse(uint32_t requestId)
        : CmResponseBase(EmResponseType::PresetList, requestId)
    {
    }

    int16_t result = 0;
    std::string answer; // the "result" or else the "presets" element as XML
};

// What the server sends unasked while live; its XML is read by the toolkit.
class CmLiveStatusInfoResponse : public CmResponseBase
{
public:
    CmLiveStatusInfoResponse(uint32_t requestId, std::string text)
        : CmResponseBase(EmResponseType::LiveStatusInfo, requestId)
        , text(std::move(text))
    {
    }

    std::string text;
};
} // namespace NmImageServer
