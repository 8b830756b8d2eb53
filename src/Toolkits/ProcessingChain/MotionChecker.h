#pragma once

#include "MediaProcessing/Utilities/MotionDetection/BaseMotionCheck.h"

namespace NmToolkit
{
// Where a motion checker reports: the decision and the last level seen.
struct SmMotionState
{
    bool m_motion = false;
    double m_level = 0.0;
};

// The motion check of the stream motion detection element. Every clone reports to the same
// state, so the state always describes the check that ran last.
class CmMotionChecker : public NmMediaProcessing::CmBaseMotionCheck
{
public:
    // The state is not owned and outlives every clone.
    explicit CmMotionChecker(SmMotionState* state);

    void CheckMotionLevel(double level, const NmMediaProcessing::ImBasicMotionSourceInformation& information) override;
    // Also the hysteresis: after a reset a continuing motion switches on again.
    void Reset() override;
    NmMediaProcessing::ImMotionCheck* Clone() const override;

protected:
    void OnMotionOn(double level, const NmMediaProcessing::ImBasicMotionSourceInformation& information) override;
    void OnMotionOff(double level, const NmMediaProcessing::ImBasicMotionSourceInformation& information) override;

private:
    SmMotionState* m_state;
};
} // namespace NmToolkit
