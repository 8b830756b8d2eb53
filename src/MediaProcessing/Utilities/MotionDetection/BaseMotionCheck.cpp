/*
 * Turns a series of motion levels into on and off notifications with a four-state machine timed by
 * the images' own time stamps, not by a clock. SetOnAndOffLevel must succeed before
 * CheckMotionLevel can run. Enter notes when each state began, and the delays are measured from
 * there.
 */
#include "MediaProcessing/Utilities/MotionDetection/BaseMotionCheck.h"

#include "MediaProcessing/Utilities/MotionDetection/BasicMotionSourceInformation.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
void CmBaseMotionCheck::SetOnAndOffLevel(double on, double off)
{
    using NmError::CmIntegrityError;
    // Written as a negated range so that NaN is refused too: its comparisons are false, whereas a
    // test for on < 0.0 or on > 1.0 would let it through.
    if (!(on >= 0.0 && on <= 1.0))
        throw CmIntegrityError(QM_LOCATION, "Invalid motion-on level value (must be between 0.0 and 1.0)", 2);
    if (!(off >= 0.0 && off <= 1.0))
        throw CmIntegrityError(QM_LOCATION, "Invalid motion-off level value (must be between 0.0 and 1.0)", 2);
    if (off > on)
        throw CmIntegrityError(QM_LOCATION, "Off Level must be lower than or equal to the On Level", 2);
    m_onLevel = on;
    m_offLevel = off;
}

void CmBaseMotionCheck::SetOnDelay(const NmTimeStamp::CmTimeSpan& delay)
{
    if (delay < NmTimeStamp::CmTimeSpan())
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion-on delay cannot be negative", 2);
    m_onDelay = delay;
}

void CmBaseMotionCheck::SetOffDelay(const NmTimeStamp::CmTimeSpan& delay)
{
    if (delay < NmTimeStamp::CmTimeSpan())
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion-off delay cannot be negative", 2);
    m_offDelay = delay;
}

void CmBaseMotionCheck::Enter(EmState state, const NmTimeStamp::CmTimeStamp& now)
{
    m_state = state;
    m_stateTime = now;
}

void CmBaseMotionCheck::CheckMotionLevel(double level, const ImBasicMotionSourceInformation& information)
{
    // Accepted levels are at least 0, so the initial -1 can only mean that none were set.
    if (m_onLevel <= NotSet)
        throw NmError::CmIntegrityError(QM_LOCATION, "Motion-on level must be set before checking", 2);
    // As off is at most on, above and below are never both true. Between the levels neither holds,
    // and the state and its start time stay.
    const bool above = level >= m_onLevel;
    const bool below = level < m_offLevel;
    const NmTimeStamp::CmTimeStamp now = information.GetTimeStamp();
    const NmTimeStamp::CmTimeSpan zero;
    switch (m_state)
    {
    case Off:
        if (above && m_onDelay == zero)
        {
            Enter(On, now);
            OnMotionOn(level, information);
        }
        else if (above)
            Enter(SwitchingOn, now);
        break;
    case SwitchingOn:
        if (above)
        {
            if (m_stateTime + m_onDelay <= now)
            {
                Enter(On, now);
                OnMotionOn(level, information);
            }
        }
        else if (below)
            Enter(Off, now);
        break;
    case On:
        if (below && m_offDelay == zero)
        {
            Enter(Off, now);
            OnMotionOff(level, information);
        }
        else if (below)
            Enter(SwitchingOff, now);
        break;
    case SwitchingOff:
        // A return to On is silent, because OnMotionOff has not been called yet.
        if (below)
        {
            if (m_stateTime + m_offDelay <= now)
            {
                Enter(Off, now);
                OnMotionOff(level, information);
            }
        }
        else if (above)
            Enter(On, now);
        break;
    }
}

// Levels and delays are kept, and motion in progress ends without OnMotionOff.
void CmBaseMotionCheck::Reset()
{
    m_state = Off;
    m_stateTime = NmTimeStamp::CmTimeStamp::FromTicks(0);
}
} // namespace NmMediaProcessing
