/*
 * Holds the configured values in one plain structure, each scalar with the default that stands
 * when nothing replaces it. The unique_ptr members make it impossible to copy, so it has one owner
 * at a time.
 */
#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Toolkits/ImageServer/Communication/AuthorizationSettings.h"
#include "Toolkits/ImageServer/Communication/ConnectParameters.h"
#include "Toolkits/ImageServer/SourceToolkit/MulticastSettings.h"
#include "Toolkits/ImageServer/SourceToolkit/VideoStreamAttributes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace NmToolkit
{
// Everything an image-server source toolkit was configured with, read once when it is built.
struct SmImageServerSourceToolkitSettings
{
    // The values match the type numbers given to the connection factory, which rejects 3.
    enum media_type_t : uint32_t
    {
        MediaVideo = 0,
        MediaAudio = 1,
        MediaMetadata = 2,
    };

    std::string host;
    uint32_t port = 0;
    bool secure = false;
    int32_t compressionRate = 100;
    std::optional<std::string> compressionRateUpdateKey;
    // Kept as a plain number, so the type itself does not stop a value outside media_type_t.
    uint32_t mediaType = MediaVideo;
    bool timeRestrictionPresent = false;
    NmTimeStamp::CmTimeSlice timeRestriction;
    // Counted in queued items, not bytes.
    uint64_t maximumQueueSize = 200;
    NmImageServer::SmAuthorizationSettings authorization;
    bool sendInitialImage = true;
    // Always set once the configuration was read.
    std::unique_ptr<SmVideoStreamAttributes> videoStreamAttributes;
    std::unique_ptr<SmMulticastSettings> multicastSettings;
    NmImageServer::SmConnectParameters connectParameters;
};
} // namespace NmToolkit
