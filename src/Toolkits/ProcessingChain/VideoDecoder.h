#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DecoderFrontEnd/RandomAccessVideoDecoder.h"
#include "Toolkits/ProcessingChain/VideoDecoderBase.h"
#include "Toolkits/ProcessingChain/VideoDecoderFaces.h"

#include <memory>

namespace NmMediaProcessing
{
class ImGenericVideoDecoder;
}

namespace NmToolkit
{
class CmVideoDataAccessAdapter;
class ImMediaData;

// "video_decoder": coded video items become pictures (CmImageData). Live items go in arrival
// order through one decoder, which may ask for an item's data again after handing out a picture
// it held; pictures of live-preamble items are never handed out. Playback decodes the picture for
// a time through a random-access decoder reading the recording; the previous, current and next
// pictures stay, so that single steps reuse what was decoded. A move that finds no picture keeps
// the element on its former one.
//
// Moves and reads check neither the connection nor the mode; one thread drives the element.
class CmVideoDecoder : public CmVideoDecoderBase, public ImVideoDecoder
{
public:
    explicit CmVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    // The callback (not owned) decides per live item whether it is decoded.
    CmVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node, ImVideoDecoderCallback* callback);
    ~CmVideoDecoder() override;

    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Break() override;
    void Disconnect() override;
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    void ReadSettings() override;
    void PreparePrivacyMask(const NmTimeStamp::CmTimeStamp& time) override;
    void ApplyDecoderSettings() override;
    NmMediaProcessing::SmVideoDecoderSettings GetDecoderSettings() override;

    void UpdatePlaybackStreamSelection(stream_selection_t selection) override;
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    // A criterion outside 0 to 4: CmInvalidArgumentError<1> ("searchCriteria").
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    // 1 until a move has decoded a picture, and after a failed one without a former picture.
    get_data_status_t GetData(ImData*& data) override;

    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

    ImPlaybackSourceToolkit* GetPlaybackInput() override { return FirstPlaybackInput(); }
    bool IsLive() override { return IsLiveMode(); }
    bool AreRemovableMasksLifted() override { return Applier().AreRemovableMasksLifted(); }
    double GetDoubleSetting(const std::string& name, double defaultValue) override;
    std::string GetSetting(const std::string& name, const std::string& defaultValue) override;

private:
    // 0 when the element stands on a picture for (time, kind), else 1.
    move_status_t DecodeAt(int64_t time, uint32_t kind);
    void ShiftForward();
    void ShiftBackward();
    // The time of the item next to the current picture on one side, the window's when known;
    // false (and that side of the window forgotten) when there is none.
    bool NeighbourTime(bool next, int64_t& time);
    move_status_t MoveSequence(bool next);
    bool DecodeLive(NmMediaProcessing::CmImage& picture, bool& callAgain);

    std::unique_ptr<NmMediaProcessing::ImGenericVideoDecoder> m_liveDecoder;
    NmMediaProcessing::CmRandomAccessVideoDecoder m_playbackDecoder;
    std::unique_ptr<CmVideoDataAccessAdapter> m_dataAccess;
    get_data_status_t m_dataStatus = get_data_status_no_data;
    NmMediaProcessing::CmImage m_current;
    NmMediaProcessing::CmImage m_next;
    NmMediaProcessing::CmImage m_previous;
    // The live item whose data the decoder asked for again.
    std::unique_ptr<ImMediaData> m_pendingItem;
    ImVideoDecoderCallback* m_callback = nullptr;
};
} // namespace NmToolkit
