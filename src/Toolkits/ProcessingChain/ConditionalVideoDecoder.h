#pragma once

#include "Toolkits/ProcessingChain/VideoDecoderFaces.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmXerces
{
class CmXmlNodeWrapper;
}

namespace NmMediaProcessing
{
class ImGenericVideoDecoder;
}

namespace NmToolkit
{
class CmVideoDecoder;

// "conditional_video_decoder": a video item that already meets the pass conditions of the node
// ("pass_privacy_mask", "pass_format", "pass_width", "pass_height", "pass_pixel_aspect_ratio") goes
// on undecoded, still coded, with "Decoder_Implementation" "none"; every other item is decoded by
// an inner "video_decoder" built from the same node. Live, the inner decoder asks this element
// item by item; in playback this element positions itself and chooses per item.
class CmConditionalVideoDecoder : public ImPlaybackSourceToolkit,
                                  public ImLiveSourceToolkit,
                                  private ImVideoDecoderCallback
{
public:
    explicit CmConditionalVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    CmConditionalVideoDecoder(const CmConditionalVideoDecoder&) = delete;
    CmConditionalVideoDecoder& operator=(const CmConditionalVideoDecoder&) = delete;
    ~CmConditionalVideoDecoder() override;

    void Break() override;
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    void UpdatePlaybackStreamSelection(stream_selection_t selection) override;
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    get_data_status_t GetData(ImData*& data) override;

    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    bool ShouldDecode(const ImData& item) override;
    void OnReadSettings() override;

    // True: the item must be decoded.
    bool Evaluate(const ImData& item, bool live);
    bool FailsMask(const ImData& item);
    bool FailsFormat(uint32_t codec, bool live, bool block, bool rawJpeg, const uint8_t* payload,
                     uint64_t payloadSize) const;
    bool FailsSize(const uint8_t* data, uint64_t size) const;
    bool FailsAspect(const uint8_t* data, uint64_t size);
    move_status_t PositionAt(int64_t time, search_criteria_t criteria);
    move_status_t MoveSequence(bool next);
    // The begin time of the inner decoder's picture after a successful move; false without one.
    bool InnerPictureTime(int64_t& time);

    std::unique_ptr<CmVideoDecoder> m_inner;
    ImVideoDecoder* m_decoder;
    std::unique_ptr<NmMediaProcessing::ImGenericVideoDecoder> m_probe;
    int64_t m_positionTime = 0;
    bool m_decodeCurrent = true;
    bool m_liveDecision = true;
    bool m_privacyCondition = true;
    bool m_formatCondition = false;
    std::string m_passFormat;
    bool m_widthCondition = false;
    uint64_t m_passWidth = 0;
    bool m_heightCondition = false;
    uint64_t m_passHeight = 0;
    bool m_aspectCondition = false;
    double m_passPixelAspectRatio = 1.0;
};
} // namespace NmToolkit
