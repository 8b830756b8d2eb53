/*
 * Hands out the frame type only once SetFrameType has run: the initial 0 equals KEY_FRAME, so the
 * value alone cannot show that nothing was read.
 */
#include "MediaProcessing/Video/VideoCodecAV1/AV1FrameHeader.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
uint8_t CmAV1FrameHeader::GetFrameType() const
{
    if (!m_frameTypeSet)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Frame type not set in AV1 frame header. This could indicate that the data "
                                        "that is being parsed is not valid AV1 data.",
                                        1);
    return frame_type;
}
} // namespace NmMediaProcessing
