#pragma once

#include <cstdint>

namespace NmImageServer
{
// The kinds of what an image server sends, by type code. 21 is not used.
struct EmResponseType
{
    enum type_t : uint32_t
    {
        Connect = 1,
        Stop = 2,
        Media = 3,
        Alarms = 4,
        AviInfo = 5,
        Ptz = 6,
        PtzCenter = 7,
        PtzRectangle = 8,
        PtzCommand = 9,
        Preset = 10,
        Output = 11,
        ChangeLiveCompressionRate = 12,
        LiveStatusInfo = 13,
        SetPreset = 14,
        PresetList = 15,
        BrowseStart = 16,
        BrowseEnd = 17,
        BrowseGoto = 18,
        BrowsePlay = 19,
        BrowseStop = 20,
        ConnectUpdate = 22,
    };
};

// One answer or package of an image server. Built by the response parser, then handed on with
// its ownership and not changed, except that the read thread fills a media response's packets
// first. Consumers tell the kinds apart by GetType.
class CmResponseBase
{
public:
    virtual ~CmResponseBase() = default;

    uint32_t GetType() const { return m_type; }
    // The id of the request answered: 0 for live-status packages and multicast images, all
    // bits set for an answer that named none.
    uint32_t GetRequestId() const { return m_requestId; }

protected:
    CmResponseBase(uint32_t type, uint32_t requestId)
        : m_type(type)
        , m_requestId(requestId)
    {
    }

private:
    uint32_t m_type;
    uint32_t m_requestId;
};
} // namespace NmImageServer
