#pragma once

#include "Primitives/Common/GenericError.h"

#include <cstdint>

namespace NmImageServer
{
// What goes wrong while RTP packets are put together into images and packages. Such an error
// drops the frames in progress; reception goes on from the next frame boundary.
struct CmMulticastReaderThreadErrorCode : NmError::CmErrorCode<CmMulticastReaderThreadErrorCode>
{
    using CmErrorCode::CmErrorCode;

    enum : int32_t
    {
        // A fragment cannot be placed in its frame.
        FragmentNotPlaced = 0,
        // A frame is not complete when it should be, or grows past the largest image.
        FrameIncomplete = 1,
        // A packet breaks the protocol.
        ProtocolBroken = 2,
    };
};

using CmMulticastReaderThreadError = NmError::CmGenericError<CmMulticastReaderThreadErrorCode, NmError::CmError>;
} // namespace NmImageServer
