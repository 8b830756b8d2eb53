#pragma once

#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// Decides, item by item, whether the video decoder element decodes a live item or hands it on
// undecoded; told after every settings read of the element.
class ImVideoDecoderCallback
{
public:
    virtual bool ShouldDecode(const ImData& item) = 0;
    virtual void OnReadSettings() = 0;

protected:
    ~ImVideoDecoderCallback() = default;
};

// The face through which an element built around a video decoder element drives it.
class ImVideoDecoder
{
public:
    virtual void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) = 0;
    virtual void Connect(int64_t timeout) = 0;
    virtual void Break() = 0;
    virtual void Disconnect() = 0;
    virtual void UpdateConfiguration(const configuration_list_t& settings) = 0;
    virtual void UpdateConfiguration(const std::string& name, const std::string& value) = 0;
    virtual ImPlaybackSourceToolkit::move_status_t MoveTo(int64_t time,
                                                          ImPlaybackSourceToolkit::search_criteria_t criteria) = 0;
    virtual ImPlaybackSourceToolkit::get_data_status_t GetData(ImData*& data) = 0;
    // The element's first playback input; null without one.
    virtual ImPlaybackSourceToolkit* GetPlaybackInput() = 0;
    virtual bool IsLive() = 0;
    virtual bool AreRemovableMasksLifted() = 0;
    virtual double GetDoubleSetting(const std::string& name, double defaultValue) = 0;
    virtual std::string GetSetting(const std::string& name, const std::string& defaultValue) = 0;
    virtual void UpdatePlaybackStreamSelection(stream_selection_t selection) = 0;
    virtual void StartLiveStream(stream_selection_t selection) = 0;
    virtual void UpdateLiveStreamSelection(stream_selection_t selection) = 0;
    virtual void StopLiveStream() = 0;
    virtual bool GetLiveData(ImData*& data, int64_t timeout) = 0;
    virtual ~ImVideoDecoder() = default;
};
} // namespace NmToolkit
