#pragma once

#include "Toolkits/Framework/DataItems/MediaDataByteBuffer.h"
#include "Toolkits/ImageServer/Communication/PrivacyMaskState.h"
#include "Toolkits/ImageServer/Communication/ResponseBase.h"
#include "Toolkits/ImageServer/Communication/SignaturesState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmImageServer
{
// One image (or audio or metadata item) and where it stands among the recorded ones, or the
// empty answer to a move that brought none. Times are milliseconds since 1970-01-01 UTC, -1
// where the server gave none. The parser sets the fields; the read thread fills the packets,
// one buffer per body part, before it hands the response on.
class CmMediaResponse : public CmResponseBase
{
public:
    // No image: times 0, no packets, empty states.
    explicit CmMediaResponse(uint32_t requestId)
        : CmResponseBase(EmResponseType::Media, requestId)
    {
    }
    // `privacyMask` is copied when given (the copy shares its definition).
    CmMediaResponse(uint32_t requestId, int64_t previous, int64_t current, int64_t next, double motionLevel,
                    std::string sequenceId, std::string hasMotion, const CmPrivacyMaskState* privacyMask)
        : CmResponseBase(EmResponseType::Media, requestId)
        , previous(previous)
        , current(current)
        , next(next)
        , motionLevel(motionLevel)
        , sequenceId(std::move(sequenceId))
        , hasMotion(std::move(hasMotion))
    {
        if (privacyMask != nullptr)
            privacyMaskState = *privacyMask;
    }

    int64_t previous = 0;
    int64_t current = 0;
    int64_t next = 0;
    double motionLevel = 0; // 0 or more
    std::string sequenceId;
    std::string hasMotion;
    std::vector<NmToolkit::media_data_byte_buffer_ptr_t> packets;
    CmPrivacyMaskState privacyMaskState;
    CmSignaturesState signatures;
};
} // namespace NmImageServer
