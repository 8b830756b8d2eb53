#pragma once

#include "MediaProcessing/Utilities/MotionDetection/MotionCheck.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmMediaProcessing
{
// A motion check with hysteresis: motion begins when the level reaches the on level and has
// stayed there for the on delay, and ends when it has stayed below the off level for the off
// delay. A derived class hears each change through OnMotionOn and OnMotionOff, which strictly
// alternate, starting with OnMotionOn; it implements Clone with the copy constructor. Failures
// are integrity errors (code 2) that change nothing.
class CmBaseMotionCheck : public ImMotionCheck
{
public:
    CmBaseMotionCheck() = default;
    CmBaseMotionCheck(const CmBaseMotionCheck&) = default;
    CmBaseMotionCheck& operator=(const CmBaseMotionCheck&) = default;
    ~CmBaseMotionCheck() override = default;

    // Both within 0 to 1, off at most on. Changing them keeps the state.
    void SetOnAndOffLevel(double on, double off);
    // Non-negative; zero switches at once.
    void SetOnDelay(const NmTimeStamp::CmTimeSpan& delay);
    void SetOffDelay(const NmTimeStamp::CmTimeSpan& delay);

    // Throws when the levels were never set. A notification is called after the state has
    // changed; what it throws passes to the caller and the state stays changed.
    void CheckMotionLevel(double level, const ImBasicMotionSourceInformation& information) override;
    void Reset() override;

protected:
    virtual void OnMotionOn(double level, const ImBasicMotionSourceInformation& information) = 0;
    virtual void OnMotionOff(double level, const ImBasicMotionSourceInformation& information) = 0;

private:
    enum EmState : uint32_t
    {
        Off = 0,
        SwitchingOn = 1,
        On = 2,
        SwitchingOff = 3,
    };

    void Enter(EmState state, const NmTimeStamp::CmTimeStamp& now);

    static constexpr double NotSet = -1.0;

    double m_onLevel = NotSet;
    double m_offLevel = NotSet;
    NmTimeStamp::CmTimeSpan m_onDelay;
    NmTimeStamp::CmTimeSpan m_offDelay;
    NmTimeStamp::CmTimeStamp m_stateTime = NmTimeStamp::CmTimeStamp::FromTicks(0);
    EmState m_state = Off;
};
} // namespace NmMediaProcessing
