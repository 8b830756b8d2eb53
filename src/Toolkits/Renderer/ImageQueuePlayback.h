#pragma once

#include "Toolkits/Renderer/ImageQueueRandomAccess.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace NmToolkit
{
// The playback mode's queue: a clock runs at the playback speed (negative for reverse), Fill on
// the source renderer's thread keeps decoded pictures ahead of it, and GetImage on the composite
// renderer's hands out the one due. Each image carries its place in the recording as its
// position status (1 before the first image, 2 after the last, 3 in a gap, 4 a blank). Fill
// and StartPlayback leave the queue lock while the provider decodes, so images keep flowing.
class CmImageQueuePlayback : public CmImageQueueRandomAccess
{
public:
    // Fill's wait: commands only, without time-out.
    static constexpr uint64_t WaitForCommands = ~uint64_t{0};

    CmImageQueuePlayback(std::shared_ptr<ImVideoDataProvider> provider, const parameters_t& parameters, uint32_t tag,
                         std::shared_ptr<CmDigitalZoomController> zoom);

    // 0 pauses in place; the recording is read ahead in the playing direction.
    void SetSpeed(double speed);
    // Plays from `start`, moved on by the command's age `delay` (ms) at the speed.
    void StartPlayback(const NmTimeStamp::CmTimeStamp& start, int64_t delay);
    // Decodes the next picture when less than the buffer is queued; the wait for commands, ms.
    uint64_t Fill();
    // Where the playback stands: the last picture shown, or the clock.
    NmTimeStamp::CmTimeStamp GetPosition();

    bool GetImage(CmImageDetails& image) override;
    void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) override;
    bool AllowsDecoderScaling() override { return true; }
    bool IsLiveDecoding() override { return false; }
    void OnDigitalZoomChanged() override;
    void Refresh(int64_t begin, int64_t end) override;

protected:
    void OnReset() override { m_provider->RecreateDecoder(); }

private:
    struct SmFound
    {
        uint32_t status = 0;
        std::shared_ptr<NmMediaProcessing::CmDxSurface> surface;
        std::shared_ptr<ImPrivacyMaskProperty> mask;
    };

    // With the queue lock held by this thread; the provider decodes without it.
    SmFound LookUnlocked(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria, uint32_t fallback);
    bool HasGapUnlocked(const NmTimeStamp::CmTimeStamp& time);
    std::shared_ptr<NmMediaProcessing::CmDxSurface> Prepare(const SmFound& found);
    uint32_t AddToQueue(const std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface, bool atFront,
                        const NmTimeStamp::CmTimeStamp& position, bool silent);
    CmImageDetails MakePlaybackDetails(const std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface,
                                       const NmTimeStamp::CmTimeStamp& position);
    uint32_t AddBlankIfShort();
    void RefreshAtClock();
    void RepresentLast();
    void PresentAtFront(const SmFound& found, const NmTimeStamp::CmTimeStamp& position);
    void SetDecoderState(uint32_t status);

    bool m_prefetching = true;
    NmTimeStamp::CmTimeStamp m_prefetchStart;
    NmTimeStamp::CmTimeStamp m_lastShownTime; // under the queue lock
    std::atomic<double> m_speed{0.0};
    std::atomic<bool> m_redraw{false};
    int64_t m_lastTag = -1;
    uint32_t m_lastShownStatus = 0; // under the queue lock
};
} // namespace NmToolkit
