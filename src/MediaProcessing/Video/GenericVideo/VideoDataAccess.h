#pragma once

#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Random access to a stream of coded video by time, for decoders that jump around a recording.
// The time match says which frame a time selects:
enum video_time_match_t : uint32_t
{
    video_time_match_after = 0,        // the frame that begins after t
    video_time_match_before = 1,       // the frame that ends before t
    video_time_match_at_or_after = 2,  // the frame that ends at or after t
    video_time_match_at_or_before = 3, // the frame that begins at or before t
    video_time_match_any = 4,          // the frame nearest to t
    video_time_match_exact = 5         // the frame that begins exactly at t
};

// Implementations say which errors an unknown time match and their sources raise. One thread at
// a time.
class ImVideoDataAccess
{
public:
    virtual ~ImVideoDataAccess() = default;

    // Forgets what was read, so the next request goes back to the source.
    virtual void Reset() = 0;
    // True with a copy of the coded frame (a generic byte data packet) in `data`; false when no
    // frame matches, leaving `data` as it was.
    virtual bool GetVideoData(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch, bool keyFramesOnly,
                              NmGenericByteData::CmGenericByteData& data) = 0;
    // GetVideoData without handing out the frame.
    virtual bool HasVideoData(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch, bool keyFramesOnly) = 0;
    // True with the time of the frame GetVideoData would select.
    virtual bool FindVideoDataTime(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch, bool keyFramesOnly,
                                   NmTimeStamp::CmTimeStamp& frameTime) = 0;
    // True with the time of the frame stored right after the one at `time`, in decoding order:
    // with B frames that is not the next frame in time, which the time matches find.
    virtual bool FindNextStoredFrameTime(const NmTimeStamp::CmTimeStamp& time, NmTimeStamp::CmTimeStamp& frameTime) = 0;
};
} // namespace NmMediaProcessing
