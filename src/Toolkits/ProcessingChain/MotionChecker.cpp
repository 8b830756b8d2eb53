/*
 * Passes each level to the base check and mirrors level and decision into the shared
 * SmMotionState, which the element reads without asking the check.
 */
#include "Toolkits/ProcessingChain/MotionChecker.h"

namespace NmToolkit
{
CmMotionChecker::CmMotionChecker(SmMotionState* state)
    : m_state(state)
{
}

void CmMotionChecker::CheckMotionLevel(double level,
                                       const NmMediaProcessing::ImBasicMotionSourceInformation& information)
{
    // Stored before the base check runs, so the state already holds this level if OnMotionOn or
    // OnMotionOff is called from there.
    m_state->m_level = level;
    CmBaseMotionCheck::CheckMotionLevel(level, information);
}

void CmMotionChecker::Reset()
{
    m_state->m_level = 0.0;
    m_state->m_motion = false;
    CmBaseMotionCheck::Reset();
}

NmMediaProcessing::ImMotionCheck* CmMotionChecker::Clone() const
{
    return new CmMotionChecker(*this);
}

void CmMotionChecker::OnMotionOn(double, const NmMediaProcessing::ImBasicMotionSourceInformation&)
{
    m_state->m_motion = true;
}

void CmMotionChecker::OnMotionOff(double, const NmMediaProcessing::ImBasicMotionSourceInformation&)
{
    m_state->m_motion = false;
}
} // namespace NmToolkit
