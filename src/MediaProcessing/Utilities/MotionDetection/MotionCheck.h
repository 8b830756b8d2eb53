#pragma once

namespace NmMediaProcessing
{
class ImBasicMotionSourceInformation;

// Turns the motion levels of a stream, one per analysed image, into an on/off decision about
// motion. Used by one thread at a time.
class ImMotionCheck
{
public:
    virtual ~ImMotionCheck() = default;

    // Judges one level (0 to 1) measured in the image that `information` describes; its time
    // stamp, not a clock, measures the delays.
    virtual void CheckMotionLevel(double level, const ImBasicMotionSourceInformation& information) = 0;
    // Back to no motion, without a notification; the settings stay.
    virtual void Reset() = 0;
    // An independent copy, settings and state, owned by the caller.
    virtual ImMotionCheck* Clone() const = 0;
};
} // namespace NmMediaProcessing
