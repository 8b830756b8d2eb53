/*
 * Plays the recording through a queue that two threads use: Step fills it on the source renderer's
 * thread, and GetImage takes images out on the composite renderer's. Either may meet an error, so
 * both handle a break and a lost connection alike.
 */
#include "Toolkits/Renderer/SourceRendererPlaybackMode.h"

#include "Toolkits/Framework/Core/ToolkitError.h"

namespace NmToolkit
{
CmSourceRendererPlaybackMode::CmSourceRendererPlaybackMode(ImStateMachine* stateMachine,
                                                           std::shared_ptr<ImPlaybackCache> cache,
                                                           const parameters_t& parameters, uint32_t tag,
                                                           std::shared_ptr<CmDigitalZoomController> zoom)
    : CmSourceRendererRecordedMode(stateMachine, std::move(cache), parameters, tag, std::move(zoom))
{
    m_queue.UpdateRenderingParameters(parameters, true);
}

void CmSourceRendererPlaybackMode::DoPlayback(int64_t start, double speed, int64_t delay)
{
    // Set before the start, so playback does not begin at an earlier command's speed or at the 0 a
    // break left.
    m_queue.SetSpeed(speed);
    m_queue.StartPlayback(NmTimeStamp::CmTimeStamp(start), delay);
}

uint64_t CmSourceRendererPlaybackMode::Step()
{
    try
    {
        return m_queue.Fill();
    }
    catch (const ImBreakError&)
    {
        // Handled ahead of the general case, so a break is not reported as a lost connection.
        m_queue.SetSpeed(0.0);
    }
    catch (const ImToolkitError&)
    {
        m_stateMachine->OnConnectionLost();
    }
    return 10;
}

bool CmSourceRendererPlaybackMode::GetImage(CmImageDetails& image)
{
    try
    {
        return m_queue.GetImage(image);
    }
    catch (const ImBreakError&)
    {
        m_queue.SetSpeed(0.0);
    }
    catch (const ImToolkitError&)
    {
        m_stateMachine->OnConnectionLost();
    }
    return false;
}
} // namespace NmToolkit
