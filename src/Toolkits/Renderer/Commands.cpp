/*
 * Carries out the commands that act on one mode of a source renderer. CmModeCommand::Execute asks
 * the client for the mode through the Get specialization defined here and, when there is one,
 * passes it to ExecuteOnMode, which moves the pause mode's queue, starts playback or sets the live
 * frame rate.
 */
#include "Toolkits/Renderer/Commands.h"

#include "Platform/Clock/Clock.h"
#include "Toolkits/Renderer/SourceRendererLiveMode.h"
#include "Toolkits/Renderer/SourceRendererPauseMode.h"
#include "Toolkits/Renderer/SourceRendererPlaybackMode.h"

namespace NmToolkit
{
namespace
{
int64_t NowMilliseconds()
{
    return NmPlatform::CmClock::RealTimeNanoseconds() / 1'000'000;
}
} // namespace

template <> std::shared_ptr<CmSourceRendererLiveMode> CmLiveModeCommand::Get()
{
    return m_client->GetLiveMode();
}
template <> std::shared_ptr<CmSourceRendererPauseMode> CmPauseModeCommand::Get()
{
    return m_client->GetPauseMode();
}
template <> std::shared_ptr<CmSourceRendererPlaybackMode> CmPlaybackModeCommand::Get()
{
    return m_client->GetPlaybackMode();
}

template <EmCommandType Type>
void CmCmdMove<Type>::ExecuteOnMode(const std::shared_ptr<CmSourceRendererPauseMode>& mode)
{
    auto& queue = mode->GetQueue();
    // The branch is picked at compile time. The last else takes whatever type is left, so a
    // further move type needs a branch of its own.
    if constexpr (Type == MoveFirstType)
        queue.MoveFirst();
    else if constexpr (Type == MoveLastType)
        queue.MoveLast();
    else if constexpr (Type == MoveNextType)
        queue.MoveNext();
    else if constexpr (Type == MovePreviousType)
        queue.MovePrevious();
    else if constexpr (Type == MoveNextSequenceType)
        queue.MoveNextSequence();
    else
        queue.MovePreviousSequence();
}
// ExecuteOnMode is defined in this file, so a move type used elsewhere has to be instantiated here
// to link.
template class CmCmdMove<MoveFirstType>;
template class CmCmdMove<MoveLastType>;
template class CmCmdMove<MoveNextType>;
template class CmCmdMove<MovePreviousType>;
template class CmCmdMove<MoveNextSequenceType>;
template class CmCmdMove<MovePreviousSequenceType>;

void CmCmdMoveTo::ExecuteOnMode(const std::shared_ptr<CmSourceRendererPauseMode>& mode)
{
    mode->GetQueue().MoveTo(m_time);
}

CmCmdDoPlayback::CmCmdDoPlayback(ImCommandBufferClient* client, int64_t start, double speed)
    : CmPlaybackModeCommand(client)
    , m_start(start)
    , m_created(NowMilliseconds())
    , m_speed(speed)
{
}

void CmCmdDoPlayback::ExecuteOnMode(const std::shared_ptr<CmSourceRendererPlaybackMode>& mode)
{
    // A command created at 5000 and run at 5120 passes 120 ms, the time it spent waiting.
    mode->DoPlayback(m_start, m_speed, NowMilliseconds() - m_created);
}

void CmCmdDoLive::ExecuteOnMode(const std::shared_ptr<CmSourceRendererLiveMode>& mode)
{
    mode->SetLiveFrameRate(m_rate);
}
} // namespace NmToolkit
