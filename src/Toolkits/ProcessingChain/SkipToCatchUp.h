#pragma once

#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include <list>
#include <memory>

namespace NmToolkit
{
// "skip_to_catch_up": lets a live reader that fell behind skip ahead. Each GetLiveData first
// drains what the input has ready at once, drops everything queued before the newest sync point
// and then hands out the queued items one by one, oldest first, so skipping always starts at a
// key frame and a decoder outside can go on. Playback passes everything unchanged.
//
// A sync point is any item but a coded video frame that needs an earlier one. A key frame drops
// the queue; another sync point (audio, metadata, no media) drops it only while no video frame
// is queued, since the frames after a dropped key frame could not be decoded.
//
// Settings: "enable" and "lag_heuristic" (booleans, default on); "gop_queue_limit" and
// "lookahead_limit" (default 10): draining stops at that queue length or after that many items
// fetched in one call, and, with the lag heuristic, once an item is no closer to the present
// than the one before it (the backlog has been read).
class CmSkipToCatchUp : public CmDXRSourceToolkit
{
public:
    explicit CmSkipToCatchUp(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);

    void ReadSettings() override;
    // Both forget the queued items.
    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    // The oldest queued item after draining; with nothing queued, what the input delivers within
    // the rest of the time-out (-1: none). Input errors pass; queued items stay queued.
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    struct SmQueued
    {
        std::unique_ptr<ImData> item;
        bool video = false; // a coded video frame
    };

    // Queues an item, first dropping what it makes useless.
    void Enqueue(std::unique_ptr<ImData> item);
    ImData* TakeOldest();
    void ForgetQueue();

    bool m_enabled = true;
    bool m_lagHeuristic = true;
    uint64_t m_gopQueueLimit = 10;
    uint64_t m_lookaheadLimit = 10;
    std::list<SmQueued> m_queue;
    size_t m_queuedVideo = 0;
};
} // namespace NmToolkit
