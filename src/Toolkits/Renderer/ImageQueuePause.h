#pragma once

#include "Toolkits/Renderer/ImageQueueRandomAccess.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// The pause mode's queue: one still picture of the recording, moved on command, with its place
// in the recording as the image's position status (1 before the first image, 2 after the last,
// 3 in a gap). It keeps exactly one image queued. The moves run on the source renderer's thread
// and call the provider without the queue lock; GetImage runs on the composite renderer's.
class CmImageQueuePause : public CmImageQueueRandomAccess
{
public:
    static constexpr uint32_t Normal = CmImageDetails::InRecording;
    static constexpr uint32_t BeforeFirst = CmImageDetails::BeforeFirst;
    static constexpr uint32_t AfterLast = CmImageDetails::AfterLast;
    static constexpr uint32_t InGap = CmImageDetails::InGap;
    static constexpr uint32_t NoPicture = CmImageDetails::NoPicture;

    // `cameFromLive`: a blank stands in at once until the first recorded picture is decoded.
    CmImageQueuePause(std::shared_ptr<ImVideoDataProvider> provider, const parameters_t& parameters, uint32_t tag,
                      std::shared_ptr<CmDigitalZoomController> zoom, bool cameFromLive);

    void SetRequestedPosition(const NmTimeStamp::CmTimeStamp& position);
    // The time of the picture shown after a step, or the time asked for by MoveTo.
    NmTimeStamp::CmTimeStamp GetRequestedPosition();
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void MoveNextSequence();
    void MovePreviousSequence();
    // Ms since 1970; 0 keeps the requested position.
    void MoveTo(int64_t time);
    // Reloads the picture when the parameters or the zoom changed; the wait for commands.
    uint64_t Step();

    bool GetImage(CmImageDetails& image) override;
    void GetCurrentSurface(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface) override;
    bool AllowsDecoderScaling() override { return true; }
    bool IsLiveDecoding() override { return false; }
    void OnDigitalZoomChanged() override { m_refresh = true; }
    void Refresh(int64_t begin, int64_t end) override;

protected:
    void OnReset() override { m_provider->RecreateDecoder(); }

private:
    enum class EmMove : uint32_t
    {
        None,
        To,
        First,
        Last,
        Next,
        Previous,
        NextSequence,
        PreviousSequence
    };

    struct SmFound
    {
        uint32_t status = 0;
        std::shared_ptr<NmMediaProcessing::CmDxSurface> surface;
        std::shared_ptr<ImPrivacyMaskProperty> mask;
    };

    // The provider's picture, and the decoder state it leaves.
    SmFound Look(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria);
    // The same, with a second criteria when the first finds nothing.
    SmFound Look(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria, uint32_t fallback);
    void Show(const SmFound& found);
    uint32_t ClassifyPosition(const std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface);
    void Present(std::shared_ptr<NmMediaProcessing::CmDxSurface> surface, const ImPrivacyMaskProperty* mask,
                 uint32_t status);
    void Reload(uint32_t status);
    void Step(uint32_t criteria, uint32_t fallback, EmMove move);
    CmImageDetails Described(CmImageDetails details, uint32_t status);
    NmTimeStamp::CmTimeStamp FindOr(const NmTimeStamp::CmTimeStamp& time, uint32_t criteria,
                                    const NmTimeStamp::CmTimeStamp& otherwise);

    // Under the queue lock where GetImage reads them.
    NmTimeStamp::CmTimeStamp m_requestedPosition;
    NmTimeStamp::CmTimeStamp m_currentTime;
    uint32_t m_currentStatus = CmImageDetails::NoImageYet;
    bool m_placeholderGiven;
    EmMove m_lastMove = EmMove::None;
    uint32_t m_lastStatus = CmImageDetails::NoImageYet;
};
} // namespace NmToolkit
