#pragma once

#include "Toolkits/Audio/AudioPrebuffer.h"
#include "Toolkits/Audio/AudioToolkitMode.h"

namespace NmToolkit
{
class CmSourceToolkitWrapper;

// Live audio: packages go on once the prebuffer has filled, then as they arrive; out-of-band
// objects (live status) go to their own handler at once. Errors of a live read only delay the
// next step.
class CmAudioToolkitLiveMode : public CmAudioToolkitMode
{
public:
    // An empty wrapper or audio handler: CmInvalidArgumentError<1>; the out-of-band handler may
    // be empty.
    CmAudioToolkitLiveMode(std::shared_ptr<CmSourceToolkitWrapper> wrapper, int64_t prebufferMilliseconds,
                           std::shared_ptr<ImAudioToolkit::ImAudioHandler> handler,
                           std::shared_ptr<ImAudioToolkit::ImOutOfBandHandler> outOfBandHandler);

    NmTimeStamp::CmTimeStamp Update() override;
    // Empties the prebuffer.
    void SetPrebufferTime(int64_t milliseconds);

private:
    // A null package: CmInvalidArgumentError<1>.
    void ProcessDataPackage(const std::shared_ptr<ImData>& package);

    CmAudioPrebuffer m_prebuffer;
    std::shared_ptr<CmSourceToolkitWrapper> m_wrapper;
    std::shared_ptr<ImAudioToolkit::ImOutOfBandHandler> m_outOfBandHandler;
};
} // namespace NmToolkit
