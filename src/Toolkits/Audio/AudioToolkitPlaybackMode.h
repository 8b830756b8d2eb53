#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Audio/AudioDataDevectorizer.h"
#include "Toolkits/Audio/AudioPlaybackCursor.h"
#include "Toolkits/Audio/AudioPrebuffer.h"
#include "Toolkits/Audio/AudioToolkitMode.h"

namespace NmToolkit
{
class CmSourceToolkitWrapper;

// Recorded audio at wall-clock pace from a start time: the mode positions the source, fills the
// prebuffer, hands the gathered run on at once and then one package per step, each as far ahead
// of its media time as the prebuffer was long. A hole of more than a second fills the prebuffer
// again.
class CmAudioToolkitPlaybackMode : public CmAudioToolkitMode
{
public:
    // An empty wrapper or handler: CmInvalidArgumentError<1>.
    CmAudioToolkitPlaybackMode(std::shared_ptr<CmSourceToolkitWrapper> wrapper,
                               std::shared_ptr<ImAudioToolkit::ImAudioHandler> handler, int64_t prebufferMilliseconds);

    NmTimeStamp::CmTimeStamp Update() override;
    // Plays from `time` (milliseconds since 1970); false, changing nothing, when playback already
    // runs within 200 ms of it. A speed of 0 stands still.
    bool Start(int64_t time, double speed);

private:
    void Release(const NmTimeStamp::CmTimeStamp& now);
    NmTimeStamp::CmTimeStamp PlaybackStep(const std::shared_ptr<ImData>& package, const NmTimeStamp::CmTimeStamp& now);

    CmAudioPlaybackCursor m_cursor;
    CmAudioDataDevectorizer m_devectorizer;
    NmTimeStamp::CmTimeStamp m_wallStart;
    NmTimeStamp::CmTimeStamp m_mediaStart;
    bool m_positioned = false;
    double m_speed = 1.0;
    CmAudioPrebuffer m_prebuffer;
    bool m_buffering = false;
    NmTimeStamp::CmTimeSpan m_lead;
};
} // namespace NmToolkit
