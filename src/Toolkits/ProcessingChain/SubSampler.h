#pragma once

#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

namespace NmToolkit
{
// "video_subsampler": thins a live stream to about one picture per interval. Of the images and
// key frames the input delivers live it passes one once its begin time reaches the next due
// time and drops the rest; other media items (delta frames, audio, metadata) are dropped and
// items that are no media pass. Playback passes everything unchanged.
//
// Settings: "enable" (on only for exactly "true", default on), "interval" and "jitter" in
// milliseconds (defaults 250 and 40): the due time is counted from the later of the last due
// time and the passed frame's time minus the jitter, so frames up to the jitter late keep the
// average rate.
class CmSubSampler : public CmDXRSourceToolkit
{
public:
    explicit CmSubSampler(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);

    void ReadSettings() override;
    // Restarts the count: the first picture after a start always passes.
    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    // Reads on until a picture is due or the time-out (-1: none) has passed since the call
    // began; false then. The input is asked at least once; its false ends the call at once.
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    // Whether the item is due now; moves the count on when it is.
    bool Passes(const ImData& item);

    bool m_enabled = true;
    int64_t m_interval = 250;
    int64_t m_jitter = 40;
    // The time the next due time is counted from; 0 until a picture passed since the start.
    int64_t m_nextBase = 0;
};
} // namespace NmToolkit
