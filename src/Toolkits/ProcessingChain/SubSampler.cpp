/*
 * Pulls live items from the input until one may pass, and frees those that may not. GetLiveData
 * handles the waiting and the time-out, while Passes decides on media items and moves m_nextBase,
 * the one piece of state that carries over between calls. Starting the stream sets it back to 0.
 */
#include "Toolkits/ProcessingChain/SubSampler.h"

#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/ProcessingChain/CodedVideoKind.h"
#include "Toolkits/ProcessingChain/ElapsedTime.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <algorithm>
#include <memory>

namespace NmToolkit
{
CmSubSampler::CmSubSampler(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

void CmSubSampler::ReadSettings()
{
    m_enabled = GetSwitchSetting("enable", "true");
    m_interval = ToWholeNumber<int64_t>(GetDoubleSetting("interval", 250.0));
    m_jitter = ToWholeNumber<int64_t>(GetDoubleSetting("jitter", 40.0));
}

void CmSubSampler::StartLiveStream(stream_selection_t selection)
{
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StartLiveStream(std::move(selection));
    m_nextBase = 0;
    SetLiveMode(true);
}

void CmSubSampler::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (IsLiveMode() && FirstLiveInput() != nullptr)
        FirstLiveInput()->UpdateLiveStreamSelection(std::move(selection));
}

void CmSubSampler::StopLiveStream()
{
    SetLiveMode(false);
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StopLiveStream();
}

bool CmSubSampler::GetLiveData(ImData*& data, int64_t timeout)
{
    ImLiveSourceToolkit* input = FirstLiveInput();
    if (input == nullptr)
        return false;
    if (!m_enabled)
        return input->GetLiveData(data, timeout);
    const int64_t start = NmElapsedTime::Start();
    int64_t elapsed = 0;
    // The input is asked at least once, so a call that waits for nothing still takes an item
    // that is due.
    for (;;)
    {
        ImData* received = nullptr;
        // Only what is left of the time-out is passed on: with 100 ms and drops after 40 and 80
        // ms, the input is asked for 100, 60 and 20.
        if (!input->GetLiveData(received, timeout == -1 ? -1 : timeout - elapsed))
            return false;
        std::unique_ptr<ImData> item(received);
        if (dynamic_cast<ImMediaData*>(received) == nullptr || Passes(*received))
        {
            data = item.release();
            return true;
        }
        item.reset();
        elapsed = NmElapsedTime::MillisecondsSince(start);
        if (timeout != -1 && elapsed >= timeout)
            return false;
    }
}

bool CmSubSampler::Passes(const ImData& item)
{
    const bool candidate =
        dynamic_cast<const ImImage*>(&item) != nullptr || ReadCodedVideo(item) == EmCodedVideo::KeyFrame;
    if (!candidate)
        return false;
    const int64_t time = item.GetBeginTimeStamp();
    if (m_nextBase == 0)
    {
        m_nextBase = time;
        return true;
    }
    // The sum saturates, so a huge interval stays at the far end and does not wrap round to a time
    // long past.
    const int64_t due = SaturatingAdd(m_nextBase, m_interval);
    if (time < due)
        return false;
    // With the defaults, a frame at 280 due at 250 keeps the count at 250, so 500 is next. One at
    // 400 moves it to 360, so 610 is next.
    m_nextBase = std::max(due, SaturatingSubtract(time, m_jitter));
    return true;
}
} // namespace NmToolkit
