#include "Toolkits/ProcessingChain/KeyFramesOnlyVideoDecoder.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DecoderFrontEnd/GenericVideoDecoderV2.h"
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/ProcessingChain/ElapsedTime.h"

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmImage;

// Only key frames are decoded.
constexpr uint32_t KeyFramesOnlyMode = 2;

std::unique_ptr<ImData> Read(ImPlaybackSourceToolkit& input)
{
    ImData* data = nullptr;
    if (input.GetData(data) != ImPlaybackSourceToolkit::get_data_status_ok)
        return nullptr;
    return std::unique_ptr<ImData>(data);
}
} // namespace

CmKeyFramesOnlyVideoDecoder::CmKeyFramesOnlyVideoDecoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmVideoDecoderBase(std::move(node))
    , m_decoder(NmMediaProcessing::CmGenericVideoDecoderV2::Create())
{
    DecoderSettings().m_decodingMode = KeyFramesOnlyMode;
    DecoderSettings().m_lowLatency = true;
    ApplyDecoderSettings();
}

CmKeyFramesOnlyVideoDecoder::~CmKeyFramesOnlyVideoDecoder() = default;

void CmKeyFramesOnlyVideoDecoder::ApplyDecoderSettings()
{
    m_decoder->SetSettings(DecoderSettings());
}

NmMediaProcessing::SmVideoDecoderSettings CmKeyFramesOnlyVideoDecoder::GetDecoderSettings()
{
    return m_decoder->GetSettings();
}

bool CmKeyFramesOnlyVideoDecoder::DecodeKeyFrame(const ImData& item, CmImage& picture, uint32_t& implementation)
{
    implementation = 0;
    try
    {
        const NmGenericByteData::CmGenericByteData bytes(item.GetDataPointer(), item.GetDataSize());
        const NmGenericByteData::CmRawVideoByteDataAccess video(bytes, false);
        if (video.m_payload == nullptr)
        {
            picture.Clear();
            return true;
        }
        bool callAgain = false;
        bool produced = false;
        bool decoded = m_decoder->Decode(bytes, picture, callAgain, produced);
        if (decoded && !produced)
            decoded = m_decoder->Decode(NmGenericByteData::CmGenericByteData(), picture, callAgain, produced);
        if (decoded && produced)
            implementation = m_decoder->GetDecoderImplementation();
        else
            picture.Clear();
        m_decoder->Reset();
        return true;
    }
    catch (const NmError::CmError&)
    {
        m_decoder->Reset();
        picture.Clear();
        return false;
    }
}

ImPlaybackSourceToolkit::get_data_status_t CmKeyFramesOnlyVideoDecoder::GetData(ImData*& data)
{
    ImPlaybackSourceToolkit* input = FirstPlaybackInput();
    if (input == nullptr)
        return get_data_status_no_data;
    ImData* read = nullptr;
    if (const get_data_status_t status = input->GetData(read); status != get_data_status_ok)
        return status;
    std::unique_ptr<ImData> item(read);
    if (dynamic_cast<ImMediaData*>(item.get()) == nullptr)
        return get_data_status_no_data;
    const int64_t time = item->GetBeginTimeStamp();
    UpdatePrivacyMask(*item);
    CmImage picture;
    uint32_t implementation = 0;
    if (!DecodeKeyFrame(*item, picture, implementation))
        return get_data_status_no_data;
    CmPropertySet properties;
    if (picture.IsValid())
        CopyDecoderPassThroughProperties(*item, properties);
    const CmImage decoded = picture;
    NormalizePicture(decoded, picture);
    ApplyPrivacyMask(picture);
    AddDecoderProperties(properties, implementation);

    const auto& negotiated = NegotiatedProperties();
    int64_t neighbour = 0;
    if ((negotiated.contains(NmPropertyName::PrevBeginTime) || negotiated.contains(NmPropertyName::PrevEndTime)) &&
        NeighbourTime(false, time, neighbour))
    {
        properties.SetProperty(NmPropertyName::PrevBeginTime, new CmUTCTimeProperty(neighbour));
        properties.SetProperty(NmPropertyName::PrevEndTime, new CmUTCTimeProperty(neighbour));
    }
    if ((negotiated.contains(NmPropertyName::NextBeginTime) || negotiated.contains(NmPropertyName::NextEndTime)) &&
        NeighbourTime(true, time, neighbour))
    {
        properties.SetProperty(NmPropertyName::NextBeginTime, new CmUTCTimeProperty(neighbour));
        properties.SetProperty(NmPropertyName::NextEndTime, new CmUTCTimeProperty(neighbour));
    }
    CopyPropertiesForTime(picture.GetAttributes().m_timeStamp.GetMilliseconds(), properties);
    data = new CmImageData(picture, properties);
    return get_data_status_ok;
}

bool CmKeyFramesOnlyVideoDecoder::NeighbourTime(bool next, int64_t time, int64_t& neighbour)
{
    ImPlaybackSourceToolkit& input = *FirstPlaybackInput();
    const move_status_t moved = next ? input.MoveNext() : input.MovePrevious();
    std::unique_ptr<ImData> item = moved == move_status_ok ? Read(input) : nullptr;
    if (item == nullptr)
    {
        input.MoveTo(time, search_at_or_before);
        return false;
    }
    neighbour = item->GetBeginTimeStamp();
    next ? input.MovePrevious() : input.MoveNext();
    return true;
}

ImPlaybackSourceToolkit::move_status_t CmKeyFramesOnlyVideoDecoder::MoveToNearest(int64_t time)
{
    ImPlaybackSourceToolkit& input = *FirstPlaybackInput();
    if (const move_status_t status = input.MoveTo(time, search_nearest); status != move_status_ok)
        return status;
    const std::unique_ptr<ImData> first = Read(input);
    if (first == nullptr)
        return move_status_ok;
    const int64_t begin = first->GetBeginTimeStamp();
    const int64_t end = first->GetEndTimeStamp();
    if (begin >= time || (time <= end && time - begin <= end - time))
        return move_status_ok;
    if (input.MoveNext() != move_status_ok)
        return input.MoveTo(time, search_nearest);
    const std::unique_ptr<ImData> second = Read(input);
    if (second == nullptr)
        return move_status_ok;
    // The later item only when it is strictly nearer: ties go to the earlier key frame.
    if (time - begin > second->GetBeginTimeStamp() - time)
        return move_status_ok;
    return input.MovePrevious();
}

ImPlaybackSourceToolkit::move_status_t CmKeyFramesOnlyVideoDecoder::MoveTo(int64_t time, search_criteria_t criteria)
{
    ImPlaybackSourceToolkit* input = FirstPlaybackInput();
    if (criteria > search_at_or_after)
        throw CmInvalidArgumentError<1>("searchCriteria", std::to_string(criteria));
    if ((criteria == search_before || criteria == search_at_or_after) && time == 0)
        return move_status_no_data;
    if (input == nullptr)
        return move_status_no_data;
    switch (criteria)
    {
    case search_nearest: return MoveToNearest(time);
    case search_before: return input->MoveTo(time - 1, search_at_or_before);
    case search_at_or_before: return input->MoveTo(time, search_at_or_before);
    case search_after: return input->MoveTo(time, search_after);
    case search_at_or_after: return input->MoveTo(time - 1, search_after);
    }
    return move_status_no_data;
}

void CmKeyFramesOnlyVideoDecoder::StartLiveStream(stream_selection_t selection)
{
    SetLiveMode(true);
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StartLiveStream(std::move(selection));
}

void CmKeyFramesOnlyVideoDecoder::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->UpdateLiveStreamSelection(std::move(selection));
}

void CmKeyFramesOnlyVideoDecoder::StopLiveStream()
{
    SetLiveMode(false);
    m_decoder->Reset();
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StopLiveStream();
}

bool CmKeyFramesOnlyVideoDecoder::GetLiveData(ImData*& data, int64_t timeout)
{
    const int64_t start = NmElapsedTime::Start();
    ImLiveSourceToolkit* input = FirstLiveInput();
    if (input == nullptr)
        return false;
    ImData* read = nullptr;
    if (!input->GetLiveData(read, timeout))
        return false;
    for (;;)
    {
        std::unique_ptr<ImData> item(read);
        if (dynamic_cast<ImMediaData*>(item.get()) == nullptr)
        {
            if (dynamic_cast<ImOutOfBandData*>(item.get()) == nullptr)
                return false;
            data = item.release();
            return true;
        }
        UpdatePrivacyMask(*item);
        CmImage picture;
        uint32_t implementation = 0;
        if (DecodeKeyFrame(*item, picture, implementation) && picture.IsValid() && !IsLivePreamble(*item))
        {
            CmPropertySet properties;
            CopyDecoderPassThroughProperties(*item, properties);
            item.reset();
            const CmImage decoded = picture;
            NormalizePicture(decoded, picture);
            ApplyPrivacyMask(picture);
            AddDecoderProperties(properties, implementation);
            data = new CmImageData(picture, properties);
            return true;
        }
        const int64_t elapsed = NmElapsedTime::MillisecondsSince(start);
        if (elapsed >= timeout)
            return false;
        item.reset();
        read = nullptr;
        if (!input->GetLiveData(read, timeout - elapsed))
            return false;
    }
}
} // namespace NmToolkit
