#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// One image a source hands to the composite renderer for a frame: the decoded surface and what is
// known about it.
class CmImageDetails
{
public:
    // Decoder kinds.
    static constexpr uint32_t DecodedByNvidia = 0;
    static constexpr uint32_t DecodedByIntel = 1;
    static constexpr uint32_t DecodedOtherwise = 2;
    // Position statuses: where a recorded picture lies in the recording, and the blank images.
    static constexpr uint32_t InRecording = 0;
    static constexpr uint32_t BeforeFirst = 1;
    static constexpr uint32_t AfterLast = 2;
    static constexpr uint32_t InGap = 3;
    static constexpr uint32_t NoPicture = 4;
    static constexpr uint32_t NoImageYet = 5;
    static constexpr uint32_t DecodingFailed = 6;

    CmImageDetails() = default;
    // Times from the surface's time stamp.
    explicit CmImageDetails(std::shared_ptr<NmMediaProcessing::CmDxSurface> surface);
    // A blank 1 x 1 image of now, for a source without a picture yet (decodingFailed false) or
    // whose decoding failed.
    CmImageDetails(uint32_t imageSyncTag, bool decodingFailed);
    virtual ~CmImageDetails() = default;

    uint32_t m_imageSyncTag = 0;
    std::shared_ptr<NmMediaProcessing::CmDxSurface> m_surface;
    uint32_t m_decoderKind = DecodedOtherwise;
    // Shown only when it matches whether the source renderer is live.
    bool m_live = true;
    NmTimeStamp::CmTimeStamp m_beginTime;
    NmTimeStamp::CmTimeStamp m_endTime;
    // 0 an ordinary image; 1 to 4 set by the image queues; 5 and 6 blank images.
    uint32_t m_positionStatus = 0;
    uint32_t m_codec = 0;
};
} // namespace NmToolkit
