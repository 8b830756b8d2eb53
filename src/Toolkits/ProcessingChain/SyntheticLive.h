#pragma once

#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace NmError
{
struct SmSourcePlace;
}

namespace NmToolkit
{
// "synthetic_live": a recording replayed as a live stream. GetLiveData reads the first input's
// recording item by item, from "start_time" to "end_time" (RFC 3339), and hands each out at the
// spacing it was recorded with, the first of a pass 125 ms after it was asked for; with
// "real_time" (default "true") items are re-stamped with the time they go out. With "repeat"
// (default "true") an exhausted recording starts again. "exception_interval" N fails every N-th
// item with a stream error, for consumers that must survive them. A group is handed out member by
// member; audio holds the next item back until it has played.
//
// The live face of the input is not used. Break ends a wait at once with CmBreakError<0>.
class CmSyntheticLive : public CmDXRSourceToolkit
{
public:
    explicit CmSyntheticLive(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    ~CmSyntheticLive() override;

    void Break() override;
    // A break error that no Break of this element caused was meant for another reader of the
    // nested toolkit: Connect tries once more.
    using CmDXRSourceToolkit::Connect;
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    void ReadSettings() override;
    // The first input's item as it stands, unpaced.
    get_data_status_t GetData(ImData*& data) override;

    // Starts a pass at the start time, unless the stream is live already.
    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    // False when the next item is due later than the time-out (it comes at the next call).
    // Failures are CmStreamError<0> whose detail says why: the recording ended without repeat,
    // the input could not move, gave no item or an empty group, a pass began after the end time,
    // or the exception interval came round.
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    // The item due next, its begin time in `begin`.
    std::unique_ptr<ImData> ChooseItem(ImPlaybackSourceToolkit& input, const NmError::SmSourcePlace& place,
                                       int64_t& begin);
    // Steps past the item handed out.
    void Advance(ImPlaybackSourceToolkit& input);
    // The item as it goes out at `time`.
    ImData* Restamp(std::unique_ptr<ImData> item, int64_t time);
    // Waits `milliseconds` (-1: no limit) unless Break comes first.
    void WaitOrBreak(int64_t milliseconds);

    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    int64_t m_lastKeyTime = 0;
    bool m_repeat = true;
    bool m_realTime = true;
    uint64_t m_exceptionInterval = 0;
    bool m_restartPending = true;
    // The input is yet to be moved to the start of the pass under way.
    bool m_enterPending = true;
    bool m_atEnd = false;
    int64_t m_timeOffset = 0;
    std::unique_ptr<ImMediaDataVector> m_currentVector;
    uint64_t m_vectorIndex = 0;
    uint64_t m_deliveredCount = 0;
    // The end of the last audio packet handed out.
    int64_t m_earliestNextTime = 0;
    // Break was called since Connect began.
    std::atomic<bool> m_breakRequested{false};
};
} // namespace NmToolkit
