#pragma once

#include <cstdint>
#include <string>

namespace NmXerces
{
class CmXmlDocumentWrapper;
} // namespace NmXerces

namespace NmToolkit
{
// Whether the toolkit receives its device over UDP multicast RTP, which RTP stream it takes and
// the privacy mask the stream carries; the connect passes them on only for multicast.
struct SmMulticastSettings
{
    SmMulticastSettings() = default;
    // The "multicast" and "ssrc" attributes of /toolkit/config/server_uri and
    // /toolkit/config/privacy_mask with its "version". "multicast" is exactly "true" or "false";
    // numbers that do not convert throw NmXerces::CmXmlError.
    explicit SmMulticastSettings(NmXerces::CmXmlDocumentWrapper& document);

    bool multicast = false;
    uint32_t ssrc = 0;
    std::string privacyMask; // trimmed
    int32_t privacyMaskVersion = -1;
};
} // namespace NmToolkit
