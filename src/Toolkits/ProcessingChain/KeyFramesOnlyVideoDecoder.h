#pragma once

#include "Toolkits/ProcessingChain/VideoDecoderBase.h"

#include <memory>

namespace NmMediaProcessing
{
class CmImage;
class ImGenericVideoDecoder;
} // namespace NmMediaProcessing

namespace NmToolkit
{
// "key_frames_only_video_decoder": every item is decoded on its own, as a key frame, from a clean
// decoder, for thumbnails and overviews that step through key frames. A playback item that is no
// key frame gives an empty picture; a live one is skipped. MoveTo with the nearest criterion goes
// to the nearer of the two items around the time, the earlier on a tie.
class CmKeyFramesOnlyVideoDecoder : public CmVideoDecoderBase
{
public:
    explicit CmKeyFramesOnlyVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    ~CmKeyFramesOnlyVideoDecoder() override;

    void ApplyDecoderSettings() override;
    NmMediaProcessing::SmVideoDecoderSettings GetDecoderSettings() override;

    // A criterion outside 0 to 4: CmInvalidArgumentError<1> ("searchCriteria").
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    get_data_status_t GetData(ImData*& data) override;

    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    // False on a decoding error; a picture-less item clears `picture` with implementation 0.
    bool DecodeKeyFrame(const ImData& item, NmMediaProcessing::CmImage& picture, uint32_t& implementation);
    move_status_t MoveToNearest(int64_t time);
    // The begin time of the input's neighbour on one side, the input put back on its item.
    bool NeighbourTime(bool next, int64_t time, int64_t& neighbour);

    std::unique_ptr<NmMediaProcessing::ImGenericVideoDecoder> m_decoder;
};
} // namespace NmToolkit
