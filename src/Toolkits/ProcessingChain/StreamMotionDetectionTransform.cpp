/*
 * Runs motion detection on the coded media of a live stream and hands out either the items with
 * motion properties added or, in overlay mode, decoded pictures with the changed areas tinted.
 * ReadSettings builds the chain of checker, regions and detector; GetLiveData feeds each item to
 * the detector and NewProperties reads the result from m_motion. The privacy mask is tracked from
 * item to item and applied only to the pictures of the overlay mode. ReadSettings has to run
 * before detection can start, as it creates the detector.
 */
#include "Toolkits/ProcessingChain/StreamMotionDetectionTransform.h"

#include "MediaProcessing/Image/AlphaBlendOverlay.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/OverlayParameters.h"
#include "MediaProcessing/Image/SemitransparentMaskOverlay.h"
#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"
#include "MediaProcessing/Utilities/MotionDetection/RegionMotionDetection.h"
#include "MediaProcessing/Utilities/MotionDetection/SimpleRegionDetector.h"
#include "MediaProcessing/Utilities/MotionDetection/StreamMotionDetection.h"
#include "MediaProcessing/Video/GenericVideo/DecoderImplementation.h"
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PrivacyMaskGridText.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/DataItems/SharedData.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmImage;

// Properties copied from the input item to the result; Connect narrows them to those negotiated.
constexpr const char* CarriedCandidates[] = {NmPropertyName::SequenceNumber,     NmPropertyName::RecordedSignatures,
                                             NmPropertyName::ExportedSignatures, NmPropertyName::ExportDisallowed,
                                             NmPropertyName::PrivacyMask,        NmPropertyName::DecoderImplementation};

// The tint of changed pixels and how much of it covers them.
constexpr uint8_t TintRed = 100;
constexpr uint8_t TintGreen = 255;
constexpr uint8_t TintBlue = 100;
constexpr uint8_t TintOpacity = 191;
// The mask scaled to the whole picture.
constexpr uint32_t WholePicturePlacement = 48;
constexpr uint32_t ColourWithAlpha = 3;
constexpr uint32_t GreyFormat = 0;
constexpr uint32_t ColourFormat = 7;

// "<columns><any character><rows>"; a number that does not read is 0.
std::pair<uint64_t, uint64_t> ReadGridSize(const std::string& text)
{
    unsigned long long columns = 0;
    unsigned long long rows = 0;
    int used = 0;
    // %n stores how many characters the number took. "16x12" gives 16 columns and used = 2, so the
    // rows are read from index 3 and become 12.
    if (std::sscanf(text.c_str(), "%llu%n", &columns, &used) != 1)
    {
        columns = 0;
        // For "x12" nothing was consumed, so the rows are read from index 1, behind the separator.
        used = 0;
        // The separator still follows a missing number.
    }
    const size_t next = static_cast<size_t>(used) + 1;
    // The bound keeps the read inside the text: "16" has size 2 while next is 3, so the rows stay
    // 0.
    if (next <= text.size() && std::sscanf(text.c_str() + next, "%llu", &rows) != 1)
        rows = 0;
    return {columns, rows};
}

// Assigns only a differing value and reports whether it did. Callers collect the results with |=,
// which evaluates each call, so no field is skipped once one has changed.
template <class Value> bool Change(Value& field, const Value& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

CmStreamMotionDetectionTransform::CmStreamMotionDetectionTransform(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node,
                                                                   bool overlay)
    : CmDXRSourceToolkit(std::move(node))
    , m_overlay(overlay)
    , m_resolutionNames{{"res_1_1", 1}, {"res_1_2", 2}, {"res_1_4", 4}, {"res_1_8", 8}, {"auto_select_from_input", 9}}
    , m_scopeNames{{"all_frames", 0},
                   {"reference_frames_only", 1},
                   {"key_frames_only", 2},
                   {"low_delay", 3},
                   {"auto_select_from_interval", 4}}
{
}

CmStreamMotionDetectionTransform::~CmStreamMotionDetectionTransform() = default;

void CmStreamMotionDetectionTransform::ReadSettings()
{
    if (GetSetting("enable", "true") == "true")
        m_enabled = true;
    else if (m_enabled)
    {
        // The reset happens only on the switch from on to off, so reading the settings again while
        // off leaves the detector alone.
        m_enabled = false;
        if (m_detector != nullptr)
            m_detector->Reset();
    }
    m_alphaBlendOverlay = GetBoolSetting("alpha_blend_overlay", false);
    m_forceColorOverlay = GetBoolSetting("force_color_overlay", true);
    // The checker is made once and outlives later setting changes. It keeps the address of
    // m_motion, from which NewProperties takes the motion flag and level, so that field must stay
    // in place while the checker is in use.
    if (m_checker == nullptr)
    {
        m_checker = std::make_unique<CmMotionChecker>(&m_motion);
        m_motion = {};
        m_checker->SetOnDelay(NmTimeStamp::CmTimeSpan());
        m_checker->SetOffDelay(NmTimeStamp::CmTimeSpan());
        m_rebuildRegions = true;
    }
    // The order matters: new levels set m_rebuildRegions, which ApplyRegionGrid acts on, and
    // ApplyRegionGrid creates the detector that ApplyParameters dereferences.
    ApplyLevels();
    ApplyRegionGrid();
    ApplyParameters();
}

void CmStreamMotionDetectionTransform::ApplyLevels()
{
    const double on = GetDoubleSetting("on_level", 0.1);
    const double off = GetDoubleSetting("off_level", 0.1);
    if (on == m_onLevel && off == m_offLevel)
        return;
    try
    {
        // The fields follow only after the checker has accepted the pair, so a refused pair still
        // counts as new at the next reading and is tried again.
        m_checker->SetOnAndOffLevel(on, off);
        m_onLevel = on;
        m_offLevel = off;
        m_rebuildRegions = true;
    }
    catch (const NmError::CmError&)
    {
        // Levels the check refuses leave the former ones.
    }
}

void CmStreamMotionDetectionTransform::ApplyRegionGrid()
{
    const double sensitivity = GetDoubleSetting("noise_sensitivity", 0.9);
    const std::string text = GetSetting("region_grid", "1x1;1");
    if (text != m_regionGridText)
    {
        m_regionGridText = text;
        m_regionDetection.reset();
    }
    const NmMediaProcessing::CmPrivacyMaskGridDefinition grid = ParsePrivacyMaskGridConfiguration(text);
    m_regionsRebuilt = false;
    // A changed grid text has cleared the detection above; changed levels or a new checker ask for
    // a rebuild through the flag.
    if (m_regionDetection == nullptr || m_rebuildRegions)
    {
        auto detection = std::make_unique<NmMediaProcessing::CmRegionMotionDetection>();
        detection->AddMotionCheck(*m_checker);
        m_noiseSensitivity = sensitivity;
        const auto [columns, rows] = grid.GetSize();
        using Position = NmMediaProcessing::CmSimpleImageRegion::CmPosition;
        for (uint64_t c = 0; c < columns; ++c)
            for (uint64_t r = 0; r < rows; ++r)
            {
                // The privacy-mask grid format is reused here to choose where to look: a masked
                // cell becomes a detection region and the others are left out. The default "1x1;1"
                // makes one region of the whole picture. The cell is addressed row first, while
                // the size gives columns first.
                if (!grid.IsCellMasked(r, c))
                    continue;
                NmMediaProcessing::CmSimpleImageRegion region;
                // Edges are given as a position out of the number of cells, so neighbours share an
                // edge: of 4 columns, the second runs from 1 of 4 to 2 of 4.
                region.SetLeft(Position(c, columns));
                region.SetRight(Position(c + 1, columns));
                region.SetTop(Position(r, rows));
                region.SetBottom(Position(r + 1, rows));
                detection->AddRegionDetector(NmMediaProcessing::CmSimpleRegionDetector(region, m_noiseSensitivity));
            }
        m_regionDetection = std::move(detection);
        m_rebuildRegions = false;
        m_regionsRebuilt = true;
    }
    // New regions need a new detector, which drops the state and parameters of the former one;
    // ApplyParameters sets them again afterwards.
    if (m_detector == nullptr || m_regionsRebuilt)
    {
        m_detector = std::make_unique<NmMediaProcessing::CmStreamMotionDetection>();
        m_detector->AddRegionMotionDetection(*m_regionDetection);
    }
    else if (sensitivity != m_noiseSensitivity)
    {
        // A change of sensitivity alone is passed to the existing detector, so it goes on without
        // a rebuild.
        m_noiseSensitivity = sensitivity;
        m_detector->SetNoiseSensitivity(sensitivity);
    }
}

void CmStreamMotionDetectionTransform::ApplyParameters()
{
    // Starting from the detector's own values makes the comparison right for a newly built
    // detector too, and SetParameters is called only if a setting really differs.
    NmMediaProcessing::SmStreamMotionDetectionParameters p = m_detector->GetParameters();
    bool changed = false;
    const std::string gridSize = GetSetting("motion_level_grid", "");
    if (!gridSize.empty())
    {
        const auto [columns, rows] = ReadGridSize(gridSize);
        changed |= Change(p.m_levelGridColumns, static_cast<uint64_t>(columns));
        changed |= Change(p.m_levelGridRows, static_cast<uint64_t>(rows));
    }
    changed |= Change(p.m_forceLowDelayDecoding, GetSetting("force_low_delay_decoding", "true") == "true");
    // An unknown name gives the same number as the automatic choice, 9 for the resolution and 4
    // for the scope.
    const auto lookUp =
        [&](const std::map<std::string, uint32_t>& names, const char* key, const char* fallback, uint32_t other)
    {
        const auto found = names.find(GetSetting(key, fallback));
        return found != names.end() ? found->second : other;
    };
    changed |=
        Change(p.m_detectionResolution, lookUp(m_resolutionNames, "detection_resolution", "auto_select_from_input", 9));
    changed |= Change(p.m_detectionScope, lookUp(m_scopeNames, "detection_scope", "auto_select_from_interval", 4));
    // Whole milliseconds held inside what a span of ticks can carry ("inf" included).
    constexpr int64_t ticks = NmTimeStamp::CmTimeSpan::TicksPerMillisecond;
    const auto span =
        std::clamp(ToWholeNumber<int64_t>(GetDoubleSetting("span_minimum_interval", 250.0)),
                   std::numeric_limits<int64_t>::min() / ticks, std::numeric_limits<int64_t>::max() / ticks);
    changed |= Change(p.m_minimumInterval, NmTimeStamp::CmTimeSpan::FromTicks(span * ticks));
    changed |= Change(p.m_automaticSensitivity, GetBoolSetting("automatic_sensitivity", false));
    if (m_overlay)
        changed |= Change(p.m_provideFullColorImage, GetSetting("provide_full_color_image", "true") == "true");
    if (changed)
        m_detector->SetParameters(p);
}

void CmStreamMotionDetectionTransform::Connect(const property_names_t& requested, property_names_t& supported,
                                               int64_t timeout)
{
    // Only the exact text "false" turns masking off; any other value leaves it on.
    m_applier.SetEnabled(GetSetting("apply_privacy_mask", "true") != "false");
    if (!m_applier.IsEnabled())
        CmDXRSourceToolkit::Connect(requested, supported, timeout);
    else
    {
        property_names_t withMask = requested;
        // The mask is requested from the input even if the caller did not ask for it, because this
        // element needs it for its own pictures. The flag remembers who asked: if only this
        // element did, the property is taken out of both sets again and stays hidden from the
        // caller.
        const bool added = withMask.insert(NmPropertyName::PrivacyMask).second;
        CmDXRSourceToolkit::Connect(withMask, supported, timeout);
        if (added)
        {
            RemoveNegotiatedProperty(NmPropertyName::PrivacyMask);
            supported.erase(NmPropertyName::PrivacyMask);
        }
    }
    // Runs after the removal above, so a mask requested only for internal use is not copied to the
    // results.
    for (const char* name : CarriedCandidates)
        if (NegotiatedProperties().contains(name))
            m_carriedNames.insert(name);
}

void CmStreamMotionDetectionTransform::StartLiveStream(stream_selection_t selection)
{
    SetLiveMode(true);
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StartLiveStream(std::move(selection));
}

void CmStreamMotionDetectionTransform::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (IsLiveMode() && FirstLiveInput() != nullptr)
        FirstLiveInput()->UpdateLiveStreamSelection(std::move(selection));
}

void CmStreamMotionDetectionTransform::StopLiveStream()
{
    SetLiveMode(false);
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StopLiveStream();
}

// Returns false when the item yields no picture to show, be it for lack of a mask or an error;
// GetLiveData then goes on to the next item.
bool CmStreamMotionDetectionTransform::Paint(const ImData& item, CmImage& picture)
{
    try
    {
        const NmGenericByteData::CmGenericByteData packet(item.GetDataPointer(), item.GetDataSize());
        CmImage mask;
        // The check comes first, as GetLastImage fetches the picture belonging to it. The mask
        // format has to suit the overlay chosen below: with alpha for blending, plain for the
        // tint.
        m_detector->CheckMotionLevelAndGetMask(mask, packet, m_alphaBlendOverlay ? ColourWithAlpha : 0);
        if (!mask.IsValid())
            return false;
        m_detector->GetLastImage(picture);
        // A grey picture could not show the coloured tint, so it is converted before the overlay
        // is drawn.
        if (m_forceColorOverlay && picture.IsValid() && picture.GetColorFormat() == GreyFormat)
            NmMediaProcessing::CmImageColorFormatConvert(ColourFormat, 0).Execute(picture);
        if (m_alphaBlendOverlay)
            NmMediaProcessing::CmAlphaBlendOverlay(mask, NmMediaProcessing::SmOverlayParameters(WholePicturePlacement))
                .Execute(picture);
        else
            NmMediaProcessing::CmSemitransparentMaskOverlay(mask, TintRed, TintGreen, TintBlue, TintOpacity)
                .Execute(picture);
        return picture.IsValid();
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
}

CmPropertySet CmStreamMotionDetectionTransform::NewProperties(const ImData& item)
{
    CmPropertySet properties;
    // Clones are stored because the item keeps its own properties; a name the item lacks is passed
    // over.
    for (const std::string& name : m_carriedNames)
        if (const ImProperty* property = item.GetProperty(name))
            properties.SetProperty(name, property->Clone());
    const auto& negotiated = NegotiatedProperties();
    if (m_overlay)
    {
        if (negotiated.contains(NmPropertyName::Transcoded))
            properties.SetProperty(NmPropertyName::Transcoded, new CmBooleanProperty(true));
        // Set after the carried copies, since the same name can be among them; in overlay mode the
        // decoder that counts is the detector's own.
        if (negotiated.contains(NmPropertyName::DecoderImplementation))
            properties.SetProperty(NmPropertyName::DecoderImplementation,
                                   new CmStringProperty(NmMediaProcessing::DecoderImplementationName(
                                       m_detector->GetDecoderImplementation())));
    }
    // Reports whatever m_motion holds at this moment, so the item has to be checked before this
    // method is called.
    if (negotiated.contains(NmPropertyName::HasMotion))
        properties.SetProperty(NmPropertyName::HasMotion, new CmBooleanProperty(m_motion.m_motion));
    if (negotiated.contains(NmPropertyName::MotionLevel))
        properties.SetProperty(NmPropertyName::MotionLevel, new CmDoubleProperty(m_motion.m_level));
    if (!m_overlay)
    {
        NmMediaProcessing::CmMotionLevelGrid* grid = nullptr;
        m_detector->TakeMotionLevelGrid(grid);
        // Taking the grid hands over its ownership, so it is held here and freed even if
        // serializing throws. Without a grid the property is left out.
        const std::unique_ptr<NmMediaProcessing::CmMotionLevelGrid> taken(grid);
        if (taken != nullptr)
        {
            try
            {
                const NmMediaProcessing::SmCompressedData serialized = taken->Serialize(false);
                properties.SetProperty(NmPropertyName::MotionLevelGrid,
                                       new CmByteArrayProperty(std::vector<uint8_t>(
                                           serialized.m_data.get(), serialized.m_data.get() + serialized.m_size)));
            }
            catch (const NmError::CmError& e)
            {
                // A detection error is turned into a toolkit error, which leaves GetLiveData and
                // reaches the caller.
                throw CmToolkitIntegrityError<0>(e.GetDescription());
            }
        }
    }
    return properties;
}

bool CmStreamMotionDetectionTransform::GetLiveData(ImData*& data, int64_t timeout)
{
    ImLiveSourceToolkit* input = FirstLiveInput();
    if (input == nullptr)
        return false;
    // Switched off, or before the first settings, items pass through untouched and unchecked.
    if (!m_enabled || m_detector == nullptr)
        return input->GetLiveData(data, timeout);
    std::shared_ptr<ImData> item;
    CmImage picture;
    bool maskFailed = false;
    // Repeats only in overlay mode, while items give no picture; without overlay the first media
    // item ends the loop.
    for (;;)
    {
        ImData* read = nullptr;
        if (!input->GetLiveData(read, timeout))
            return false;
        if (dynamic_cast<ImMediaData*>(read) == nullptr)
        {
            // Out-of-band data goes to the caller as it came. Anything else that is no media is
            // freed and reported as no data, which also covers a null item.
            if (dynamic_cast<ImOutOfBandData*>(read) != nullptr)
            {
                data = read;
                return true;
            }
            delete read;
            return false;
        }
        // Shared ownership, because the view returned at the end refers to this item. In a further
        // round this frees the item before.
        item.reset(read);
        try
        {
            // Updated for each media item, even one that yields no picture, so that the mask fits
            // the item finally painted. A later success clears an earlier failure.
            m_applier.Update(*item);
            maskFailed = false;
        }
        catch (const NmError::CmError&)
        {
            // A mask that cannot be built must not let a picture out unmasked.
            maskFailed = true;
        }
        if (!m_overlay)
        {
            try
            {
                m_detector->CheckMotionLevel(
                    NmGenericByteData::CmGenericByteData(item->GetDataPointer(), item->GetDataSize()));
            }
            catch (const NmError::CmError&)
            {
                // The item goes on without a new result.
            }
            break;
        }
        if (Paint(*item, picture))
            break;
    }
    const CmPropertySet properties = NewProperties(*item);
    if (m_overlay)
    {
        // With a mask that could not be built, the result still goes out with its properties but
        // with an empty picture.
        if (m_applier.IsEnabled() && maskFailed)
            picture.Clear();
        else if (m_applier.IsEnabled())
        {
            try
            {
                // No transformation means the item carries no mask, and the picture stays as
                // painted.
                if (NmMediaProcessing::CmPrivacyMaskTransform* mask = m_applier.GetTransformation())
                    mask->Execute(picture);
            }
            catch (const NmError::CmError&)
            {
                // The mask may have been applied only in part, so nothing of the picture is kept.
                picture.Clear();
            }
        }
        data = new CmImageData(picture, properties);
        return true;
    }
    // The coded data goes on as it is, without a mask applied; the empty image only serves to
    // carry the new properties.
    data = MakeSharedView(item, std::make_shared<CmImageData>(CmImage(), properties));
    return true;
}
} // namespace NmToolkit
