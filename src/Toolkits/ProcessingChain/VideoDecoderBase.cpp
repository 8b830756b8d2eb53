/*
 * Supplies decoder elements with an input cache, property negotiation, settings, and the steps
 * that turn a decoded picture into an output picture. Connect settles which item properties
 * pictures inherit, and ReadSettings builds the normaliser; until each has run, nothing is
 * inherited and pictures are not normalised. For masking, UpdatePrivacyMask must see the input
 * item before ApplyPrivacyMask sees its picture, because a failure travels between them in
 * m_maskFailed. Decoding itself stays with the derived class, which is reached through virtual
 * calls for settings, mask preparation and kept input items.
 */
#include "Toolkits/ProcessingChain/VideoDecoderBase.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageDeinterlaceCAVT.h"
#include "MediaProcessing/Image/NormalizeImage.h"
#include "MediaProcessing/Video/GenericVideo/DecoderImplementation.h"
#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/ProcessingChain/Cache.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <utility>

namespace NmToolkit
{
namespace
{
// The negotiated input properties a decoded picture takes over from its item, in this order.
constexpr const char* PassThroughCandidates[] = {
    NmPropertyName::SequenceNumber,     NmPropertyName::HasMotion,
    NmPropertyName::MotionLevel,        NmPropertyName::RecordedSignatures,
    NmPropertyName::ExportedSignatures, NmPropertyName::ExportDisallowed,
    NmPropertyName::PrivacyMask,        NmPropertyName::OriginalWidth,
    NmPropertyName::OriginalHeight,     NmPropertyName::OriginalPixelAspectRatio};

// The deinterlacing threshold of the CAVT filter.
constexpr uint32_t CavtMode = 12;

// Both ends count: an item from 1000 to 1040 holds 1000 and 1040, and one whose begin and end are
// equal still holds that single time.
bool Contains(const ImData& item, int64_t time)
{
    return item.GetBeginTimeStamp() <= time && item.GetEndTimeStamp() >= time;
}
} // namespace

CmVideoDecoderBase::CmVideoDecoderBase(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
    // Leaving here keeps m_savedInput null, which is how the destructor knows that the input lists
    // were never changed.
    if (m_inputs.empty() || m_playbackInputs.front() == nullptr)
        return;
    m_savedInput = m_inputs.front();
    auto cache = std::make_unique<CmCache>(m_savedInput);
    // The three lists get plain pointers to one cache object, which m_cache owns. They must be
    // switched together so that playback, live and general access all go through the same object.
    m_inputs.front() = cache.get();
    m_playbackInputs.front() = dynamic_cast<ImPlaybackSourceToolkit*>(cache.get());
    m_liveInputs.front() = dynamic_cast<ImLiveSourceToolkit*>(cache.get());
    m_cache = std::move(cache);
}

CmVideoDecoderBase::~CmVideoDecoderBase()
{
    if (m_savedInput == nullptr)
        return;
    // The cache goes first, while the input it was built on still exists. Until the next three
    // assignments the lists point to a destroyed object, so nothing may use them in between.
    m_cache.reset();
    m_inputs.front() = m_savedInput;
    m_playbackInputs.front() = dynamic_cast<ImPlaybackSourceToolkit*>(m_savedInput);
    m_liveInputs.front() = dynamic_cast<ImLiveSourceToolkit*>(m_savedInput);
}

void CmVideoDecoderBase::Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout)
{
    // Both settings are read before connecting, because whether masking is enabled decides what is
    // requested from the source.
    m_applier.SetRemovableMasksLifted(GetSetting("removable_masks_lifted", "false") == "true");
    // Only the exact text "false" turns masking off; a misspelt or differently cased value leaves
    // it on.
    m_applier.SetEnabled(GetSetting("apply_privacy_mask", "true") != "false");
    if (!m_applier.IsEnabled())
        CmDXRSourceToolkit::Connect(requested, supported, timeout);
    else
    {
        property_names_t withMask = requested;
        withMask.insert(NmPropertyName::PrivacyMask);
        withMask.insert(NmPropertyName::LivePreamble);
        CmDXRSourceToolkit::Connect(withMask, supported, timeout);
        // The mask is consumed here and never handed on, whether the caller asked for it or not.
        RemoveNegotiatedProperty(NmPropertyName::PrivacyMask);
        RemoveNegotiatedProperty(NmPropertyName::LivePreamble);
        supported.erase(NmPropertyName::PrivacyMask);
        supported.erase(NmPropertyName::LivePreamble);
    }
    // Runs after the removals above, so with masking on the mask is no longer negotiated and
    // cannot be inherited by pictures. With masking off it is passed through like the other
    // candidates if it was negotiated.
    for (const char* name : PassThroughCandidates)
        if (NegotiatedProperties().contains(name))
            m_passThroughNames.insert(name);
}

void CmVideoDecoderBase::ReadSettings()
{
    m_applier.SetRemovableMasksLifted(GetSetting("removable_masks_lifted", "false") == "true");
    const bool luminanceOnly = GetSetting("luminance_only", "false") == "true";
    const auto threads = ToWholeNumber<int32_t>(GetDoubleSetting("number_of_threads", 0.0));
    // Parsed ahead of the changes below, since it can throw.
    const uint32_t implementation = ParseDecoderImplementation(GetSetting("decoder_implementation", "autoNvidia"));
    const auto height = ToWholeNumber<int32_t>(GetDoubleSetting("target_resolution_height", -1.0));
    const auto width = ToWholeNumber<int32_t>(GetDoubleSetting("target_resolution_width", -1.0));

    // Starts from the derived class's settings, so fields not configured here keep their values
    // when the whole structure is applied.
    m_decoderSettings = GetDecoderSettings();
    NmMediaProcessing::SmVideoDecoderSettings& s = m_decoderSettings;
    // The decoder is touched only on a real difference: going from 0 to 4 threads applies the
    // settings, while reading values equal to the ones reported applies nothing.
    if (s.m_grayscale != luminanceOnly || s.m_threadCount != threads || s.m_decoderImplementation != implementation ||
        s.m_maxHeight != height || s.m_maxWidth != width)
    {
        s.m_grayscale = luminanceOnly;
        s.m_threadCount = threads;
        s.m_decoderImplementation = implementation;
        s.m_maxHeight = height;
        s.m_maxWidth = width;
        ApplyDecoderSettings();
    }

    // The normaliser is rebuilt on each read, even when the decoder settings did not change,
    // because its own options are not part of that comparison.
    m_normalizer.reset();
    const bool aspect = GetSetting("normalize_pixel_aspect_ratio", "false") == "true";
    const bool cavt = GetSetting("deinterlacing_filter", "CAVT") == "CAVT";
    NmMediaProcessing::SmImageOrientation orientation;
    orientation.m_flipped = GetSetting("flipped_vertically", "false") == "true";
    if (cavt)
        m_normalizer = std::make_unique<NmMediaProcessing::CmNormalizeImage>(
            aspect, orientation, NmMediaProcessing::CmImageDeinterlaceCAVT(!aspect, CavtMode));
    else
        m_normalizer = std::make_unique<NmMediaProcessing::CmNormalizeImage>(aspect, orientation);
}

void CmVideoDecoderBase::PreparePrivacyMask(const NmTimeStamp::CmTimeStamp&)
{
}

bool CmVideoDecoderBase::FindInputItem(int64_t, item_holder_t&)
{
    // Reporting nothing found makes CopyPropertiesForTime fetch the item from the playback input.
    return false;
}

void CmVideoDecoderBase::KeepInputItem(const item_holder_t&)
{
}

uint32_t CmVideoDecoderBase::ParseDecoderImplementation(const std::string& text)
{
    uint32_t implementation = 0;
    if (!NmMediaProcessing::ParseDecoderImplementation(text, implementation))
        throw CmToolkitIntegrityError<0>(NmMediaProcessing::UnknownDecoderImplementationMessage(text));
    return implementation;
}

std::string CmVideoDecoderBase::GetDecoderImplementationName(uint32_t implementation)
{
    return NmMediaProcessing::DecoderImplementationName(implementation);
}

void CmVideoDecoderBase::NormalizePicture(const NmMediaProcessing::CmImage& decoded, NmMediaProcessing::CmImage& output)
{
    try
    {
        if (m_decoderSettings.m_grayscale)
        {
            // The conversion writes to output, so normalisation then works in place on the
            // converted picture instead of reading decoded again.
            NmMediaProcessing::CmImageColorFormatConvert(0, 0).Execute(decoded, output);
            if (m_normalizer != nullptr)
                m_normalizer->Execute(output);
        }
        else if (m_normalizer != nullptr)
            m_normalizer->Execute(decoded, output);
        else
            output = decoded;
    }
    catch (const NmError::CmError&)
    {
        // Overwrites whatever a failed step left in output, including a grey conversion that had
        // already succeeded.
        output = decoded;
    }
}

bool CmVideoDecoderBase::IsLivePreamble(const ImData& item)
{
    // A missing property and one of another type both give null here and count as not a preamble.
    const auto* preamble = dynamic_cast<const ImBooleanProperty*>(item.GetProperty(NmPropertyName::LivePreamble));
    return preamble != nullptr && preamble->GetValue();
}

void CmVideoDecoderBase::UpdatePrivacyMask(const ImData& item)
{
    m_maskFailed = false;
    try
    {
        // A failure is recorded rather than thrown, so decoding can continue and ApplyPrivacyMask
        // empties the picture instead.
        m_applier.Update(item);
    }
    catch (const NmError::CmError&)
    {
        m_maskFailed = true;
    }
}

void CmVideoDecoderBase::ApplyPrivacyMask(NmMediaProcessing::CmImage& picture)
{
    // The failure of the item the picture came from, taken with it.
    const bool maskFailed = std::exchange(m_maskFailed, false);
    if (!m_applier.IsEnabled())
        return;
    if (maskFailed)
    {
        picture.Clear();
        return;
    }
    try
    {
        // Must precede GetTransformation, since an override may give the applier another item's
        // mask for this picture's time. A null transformation leaves the picture unchanged.
        PreparePrivacyMask(picture.GetAttributes().m_timeStamp);
        if (NmMediaProcessing::CmPrivacyMaskTransform* mask = m_applier.GetTransformation())
            mask->Execute(picture);
    }
    catch (const NmError::CmError&)
    {
        // The transformation works in place and may have stopped halfway, so the partly masked
        // picture is emptied.
        picture.Clear();
    }
}

void CmVideoDecoderBase::AddDecoderProperties(CmPropertySet& properties, uint32_t implementation) const
{
    if (NegotiatedProperties().contains(NmPropertyName::Transcoded))
        properties.SetProperty(NmPropertyName::Transcoded, new CmBooleanProperty(true));
    if (NegotiatedProperties().contains(NmPropertyName::DecoderImplementation))
        properties.SetProperty(NmPropertyName::DecoderImplementation,
                               new CmStringProperty(GetDecoderImplementationName(implementation)));
}

void CmVideoDecoderBase::CopyDecoderPassThroughProperties(const ImData& item, CmPropertySet& properties) const
{
    for (const std::string& name : m_passThroughNames)
        if (const ImProperty* property = item.GetProperty(name))
            properties.SetProperty(name, property->Clone());
}

void CmVideoDecoderBase::CopyPropertiesForTime(int64_t time, CmPropertySet& properties)
{
    // With nothing to inherit, the playback input is not moved.
    if (m_passThroughNames.empty())
        return;
    item_holder_t item;
    if (!FindInputItem(time, item))
    {
        ImPlaybackSourceToolkit* input = FirstPlaybackInput();
        if (input == nullptr || input->MoveTo(time, ImPlaybackSourceToolkit::search_nearest) != 0)
            return;
        ImData* data = nullptr;
        if (input->GetData(data) != 0)
            data = nullptr;
        // The holder takes ownership of the item, or stays null after a failed read; an override
        // of KeepInputItem must therefore accept a null holder.
        item.reset(data);
        KeepInputItem(item);
    }
    // A nearest search may land beside the requested time: for 1050 it can return an item from
    // 1100 to 1140, whose properties do not belong to this picture.
    if (item == nullptr || !Contains(*item, time))
        return;
    // For time 1040 and a vector from 1000 to 1200, the vector's own properties are set first,
    // then those of the first member beginning exactly at 1040. A member that merely spans 1040 is
    // not used.
    CopyDecoderPassThroughProperties(*item, properties);
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(item.get()))
        for (const ImMediaData* member : vector->GetMediaData())
            if (member != nullptr && member->GetBeginTimeStamp() == time)
            {
                CopyDecoderPassThroughProperties(*member, properties);
                break;
            }
}
} // namespace NmToolkit
