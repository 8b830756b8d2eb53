#include "Toolkits/Audio/AudioToolkitLiveMode.h"

#include "Primitives/Common/Location.h"
#include "Toolkits/Audio/SourceToolkitWrapper.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
CmAudioToolkitLiveMode::CmAudioToolkitLiveMode(std::shared_ptr<CmSourceToolkitWrapper> wrapper,
                                               int64_t prebufferMilliseconds,
                                               std::shared_ptr<ImAudioToolkit::ImAudioHandler> handler,
                                               std::shared_ptr<ImAudioToolkit::ImOutOfBandHandler> outOfBandHandler)
    : CmAudioToolkitMode(std::move(handler))
    , m_prebuffer(prebufferMilliseconds)
    , m_wrapper(std::move(wrapper))
    , m_outOfBandHandler(std::move(outOfBandHandler))
{
    if (!m_wrapper)
        throw CmInvalidArgumentError<1>(QM_LOCATION, "ImLiveSourceToolkit pointer was null.");
}

NmTimeStamp::CmTimeStamp CmAudioToolkitLiveMode::Update()
{
    const CmSourceToolkitWrapper::SmLiveData live = m_wrapper->GetLiveData();
    const NmTimeStamp::CmTimeStamp now = Now();
    switch (live.result)
    {
    case CmSourceToolkitWrapper::EmLiveResult::Data:
        if (auto* outOfBand = dynamic_cast<ImOutOfBandData*>(live.data.get()))
        {
            if (m_outOfBandHandler)
                m_outOfBandHandler->HandleOutOfBandData(outOfBand);
        }
        else
            ProcessDataPackage(live.data);
        return now;
    case CmSourceToolkitWrapper::EmLiveResult::NoData:
        // The stream paused: what is held would go out late, so filling starts anew.
        m_prebuffer.Clear();
        return now + NmTimeStamp::CmTimeSpan(0, 0, 0, 1);
    case CmSourceToolkitWrapper::EmLiveResult::EmptyData:
    case CmSourceToolkitWrapper::EmLiveResult::InvalidArgument: break;
    }
    return now + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 10);
}

void CmAudioToolkitLiveMode::SetPrebufferTime(int64_t milliseconds)
{
    m_prebuffer = CmAudioPrebuffer(milliseconds);
}

void CmAudioToolkitLiveMode::ProcessDataPackage(const std::shared_ptr<ImData>& package)
{
    if (!package)
        throw CmInvalidArgumentError<1>(QM_LOCATION, "Null pointer check failed.");
    if (m_prebuffer.Add(package) == CmAudioPrebuffer::Filling)
        return;
    DeliverPackages(m_prebuffer.TakeReady());
}
} // namespace NmToolkit
