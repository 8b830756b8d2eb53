#pragma once

#include "Primitives/Common/GenericError.h"

#include <cstdint>

// What the video stream collector and its GOP limiter record when they refuse data. Refusals are
// kept as the last error and reported by return value; the error is thrown only where a GOP
// block cannot be filled.
namespace NmMediaProcessing
{
struct SmVideoStreamCollectorErrorCode : NmError::CmErrorCode<SmVideoStreamCollectorErrorCode>
{
    using CmErrorCode::CmErrorCode;
};

using CmVideoStreamCollectorError = NmError::CmGenericError<SmVideoStreamCollectorErrorCode, NmError::CmError>;

enum EmVideoStreamCollectorError : int32_t
{
    // The data is invalid, out of order for the GOP rules, or cannot be converted.
    CollectorDataError = 1,
    // The GOP's payload would reach 2^32 bytes.
    GOPByteSizeExceeded = 2,
    // The GOP would span more than 1001 days.
    GOPTimeSpanExceeded = 3,
    // The GOP would hold more than 65,535 frames.
    GOPFrameCountExceeded = 4,
    // The time stamp went backwards.
    CollectorTimeWarp = 5,
};

// The collector's messages; SetDataError adds texts of its caller's under code 1.
namespace NmVideoStreamCollectorMessages
{
// Code 1.
inline constexpr const char* EmptyBlock = "Empty block passed to Stream Collector";
inline constexpr const char* InvalidBlockHeader = "Block has invalid header and cannot be analyzed";
inline constexpr const char* LegacyDataSkipped = "Legacy data is skipped";
inline constexpr const char* InvalidFrameHeader = "Frame has invalid header and cannot be analyzed";
inline constexpr const char* NonSyncFrame = "Cannot add non-synchronization frame at this point";
inline constexpr const char* SyncPointLost =
    "Skipping rest of synchronization sequence due to synchronization point loss";
inline constexpr const char* GOPWithoutSync = "A GOP must start with a packet with the sync flag set";
inline constexpr const char* InvalidAttributes = "Invalid video stream attributes detected";
inline constexpr const char* InvalidSizeAnalysis = "Invalid video stream size analysis result";
inline constexpr const char* HeaderNotFilled = "Unable to fill video block header";
inline constexpr const char* DataNotFilled = "Unable to fill video block data";
// Codes 2 to 4.
inline constexpr const char* ByteSizeExceeded = "Maximum GOP byte size exceeded";
inline constexpr const char* TimeSpanExceeded = "Maximum GOP time span exceeded";
inline constexpr const char* FrameCountExceeded = "Maximum GOP frame count exceeded";
// Code 5.
inline constexpr const char* FrameTimeWarp = "Skipping frame due to time warp";
inline constexpr const char* BlockTimeWarp = "Skipping block due to time warp";
} // namespace NmVideoStreamCollectorMessages
} // namespace NmMediaProcessing
