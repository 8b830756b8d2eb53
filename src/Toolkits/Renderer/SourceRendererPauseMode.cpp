/*
 * Aims a still-picture queue at one position of the recording and lets each step of the source
 * renderer's thread work on it.
 */
#include "Toolkits/Renderer/SourceRendererPauseMode.h"

#include "Toolkits/Framework/Core/ToolkitError.h"

namespace NmToolkit
{
CmSourceRendererPauseMode::CmSourceRendererPauseMode(ImStateMachine* stateMachine,
                                                     std::shared_ptr<ImPlaybackCache> cache,
                                                     const NmTimeStamp::CmTimeStamp& position,
                                                     const parameters_t& parameters, uint32_t tag,
                                                     std::shared_ptr<CmDigitalZoomController> zoom, bool cameFromLive)
    : CmSourceRendererRecordedMode(stateMachine, std::move(cache), parameters, tag, std::move(zoom), cameFromLive)
{
    m_queue.SetRequestedPosition(position);
    // The first parameters go in with true; later changes come through the base class, which
    // passes false.
    m_queue.UpdateRenderingParameters(parameters, true);
}

uint64_t CmSourceRendererPauseMode::Step()
{
    try
    {
        // The queue chooses the wait in ms that goes back to the thread.
        return m_queue.Step();
    }
    catch (const ImBreakError&)
    {
        // A break is meant for the command that follows; the picture stays as it is.
        return 10;
    }
}
} // namespace NmToolkit
