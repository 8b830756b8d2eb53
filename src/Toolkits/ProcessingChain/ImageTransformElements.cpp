/*
 * Turns each element's settings into the image transformation that the base class applies. Most
 * elements build it once in ReadSettings, after calling the base version, which reads the shared
 * switches. The time stamp overlay and the crop depend on the single item, so they prepare theirs
 * in Transform and then call the base.
 */
#include "Toolkits/ProcessingChain/ImageTransformElements.h"

#include "MediaProcessing/Image/ColorFormat.h"
#include "MediaProcessing/Image/ImageBoundingRectangleResize.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageCrop.h"
#include "MediaProcessing/Image/ImageFilledRectangleResize.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Image/NoiseFilters.h"
#include "MediaProcessing/Image/OverlayParameters.h"
#include "MediaProcessing/Image/TextOverlay.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <algorithm>
#include <cmath>

namespace NmToolkit
{
namespace
{
using namespace NmMediaProcessing;

std::unique_ptr<CmTextOverlay> DefaultTextOverlay(const std::string& text)
{
    return std::make_unique<CmTextOverlay>(text, SmOverlayParameters(0), std::string());
}
} // namespace

void CmImgResize::ReadSettings()
{
    CmImageTransform::ReadSettings();
    // A size out of range makes the constructor throw, so the error comes while settings are read
    // and not with the first picture. A width of -1 takes this path.
    SetTransformation(std::make_unique<CmImageResize>(GetWholeSetting("width", 640.0), GetWholeSetting("height", 480.0),
                                                      GetSwitchSetting("keep_pixel_aspect_ratio", "false"),
                                                      GetSwitchSetting("allow_upscaling", "true")));
}

void CmImgBoxedResize::ReadSettings()
{
    CmImageTransform::ReadSettings();
    // The constructor takes the opposite of the setting, so "true" becomes 0.
    const uint32_t noUpscaling = GetSwitchSetting("allow_upscaling", "true") ? 0 : 1;
    SetTransformation(std::make_unique<CmImageBoundingRectangleResize>(
        GetWholeSetting("width", 640.0), GetWholeSetting("height", 480.0), noUpscaling, 1.0));
}

void CmImgFilledResize::ReadSettings()
{
    CmImageTransform::ReadSettings();
    SetTransformation(std::make_unique<CmImageFilledRectangleResize>(
        GetWholeSetting("width", 640.0), GetWholeSetting("height", 480.0), GetDoubleSetting("pixel_aspect_ratio", 1.0),
        GetSwitchSetting("allow_upscaling", "true")));
}

void CmImgTextOverlay::ReadSettings()
{
    CmImageTransform::ReadSettings();
    SetTransformation(DefaultTextOverlay(GetSetting("overlay", "")));
}

void CmImgTimeStampOverlay::ReadSettings()
{
    CmImageTransform::ReadSettings();
    // Clearing both fields makes the next Transform build a new overlay, whatever the height of
    // its picture.
    m_overlayHeight = 0;
    m_hasOverlay = false;
}

void CmImgTimeStampOverlay::Transform(ImData* input, ImData*& output)
{
    const auto* image = dynamic_cast<const ImImage*>(input);
    // An item that is no picture leaves the remembered height alone, so it does not cause a
    // rebuild.
    const bool newHeight = image != nullptr && image->GetHeight() != m_overlayHeight;
    if (newHeight)
        m_overlayHeight = image->GetHeight();
    // The flag covers a first item that is no picture: its height never counts as new, yet SetText
    // below needs an overlay.
    if (newHeight || !m_hasOverlay)
    {
        SmOverlayParameters placement(AlignLeft | AlignTop);
        // A picture 480 high gets the default text size, one of 481 gets text scaled by 0.03.
        if (m_overlayHeight > 480)
        {
            placement.m_flags |= Scale;
            placement.m_scalingFactor = 0.03;
        }
        SetTransformation(std::make_unique<CmTextOverlay>(std::string(), placement, std::string()));
        m_hasOverlay = true;
    }
    const NmTimeStamp::CmTimeStamp begin(input->GetBeginTimeStamp());
    std::string zone;
    // The zone is looked up for each item, so a live update of it shows from the next picture on.
    const std::string text = TryGetSetting("time_zone", zone) && zone != "local" ? begin.GetAsLocalizedString(zone)
                                                                                 : begin.GetAsLocalizedString();
    // The cast relies on this class setting nothing but a CmTextOverlay, which the block above has
    // made by now.
    static_cast<CmTextOverlay*>(GetTransformation())->SetText(text);
    CmImageTransform::Transform(input, output);
}

CmImgColorFormatConvert::CmImgColorFormatConvert(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmImageTransform(std::move(node))
    , m_formatNames{{"Gray", Gray},
                    {"RGB24", RGB24},
                    {"BGR24", BGR24},
                    {"RGB32", RGB32},
                    {"BGR32", BGR32},
                    {"YCbCr420_Planar", YCbCr420_Planar},
                    {"YCbCr422_Planar", YCbCr422_Planar},
                    {"YCbCr444_Planar", YCbCr444_Planar},
                    {"RGBA", RGBA},
                    {"BGRA", BGRA}}
{
}

void CmImgColorFormatConvert::ReadSettings()
{
    CmImageTransform::ReadSettings();
    // Names must match the table exactly, including case; any other name falls back to Gray
    // without an error.
    const auto format = m_formatNames.find(GetSetting("format", "Gray"));
    const uint32_t colorFormat = format == m_formatNames.end() ? static_cast<uint32_t>(Gray) : format->second;
    SetTransformation(std::make_unique<CmImageColorFormatConvert>(colorFormat, GetWholeSetting("row_alignment", 0.0)));
}

// Stores the numbers only. Relative values become pixels once the size of a picture is known, so
// no transformation is made here.
void CmImgCrop::ReadSettings()
{
    CmImageTransform::ReadSettings();
    m_relative = GetSwitchSetting("relative", "true");
    m_offsetX = GetDoubleSetting("offset_x", 0.0);
    m_offsetY = GetDoubleSetting("offset_y", 0.0);
    m_width = GetDoubleSetting("width", 1.0);
    m_height = GetDoubleSetting("height", 1.0);
}

void CmImgCrop::Transform(ImData* input, ImData*& output)
{
    uint64_t left = 0;
    uint64_t top = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    if (m_relative)
    {
        const auto* image = dynamic_cast<const ImImage*>(input);
        if (image == nullptr)
            throw CmInvalidOperationError<0>(GetElementName());
        const double w = static_cast<double>(image->GetWidth());
        const double h = static_cast<double>(image->GetHeight());
        // The size is cut to whole pixels before the offset is limited by it. For a picture 65
        // wide and a width of 0.5, 32.5 becomes 32 and the offset may reach 33, so the crop ends
        // exactly at the edge. The lower bound of 1 keeps a width of 0 from giving an empty crop.
        const double cropWidth = std::trunc(std::min(w, std::max(w * m_width, 1.0)));
        const double cropHeight = std::trunc(std::min(h, std::max(h * m_height, 1.0)));
        left = ToWholeNumber<uint64_t>(std::min(w - cropWidth, std::max(w * m_offsetX, 0.0)));
        top = ToWholeNumber<uint64_t>(std::min(h - cropHeight, std::max(h * m_offsetY, 0.0)));
        width = ToWholeNumber<uint64_t>(cropWidth);
        height = ToWholeNumber<uint64_t>(cropHeight);
    }
    else
    {
        // Absolute values are not pulled inside the picture; only their fractions are dropped, so
        // 10.7 becomes 10.
        left = ToWholeNumber<uint64_t>(m_offsetX);
        top = ToWholeNumber<uint64_t>(m_offsetY);
        width = ToWholeNumber<uint64_t>(m_width);
        height = ToWholeNumber<uint64_t>(m_height);
    }
    // The crop lives for this item only; a refused size fails the item.
    SetTransformation(std::make_unique<CmImageCrop>(left, top, width, height));
    try
    {
        CmImageTransform::Transform(input, output);
    }
    catch (...)
    {
        // Removes the crop on the error path as well, so a rectangle made for one picture is not
        // left for the next.
        SetTransformation(nullptr);
        throw;
    }
    SetTransformation(nullptr);
}

// The filter has no settings of its own; only the shared switches apply.
void CmMedianFilterTransform::ReadSettings()
{
    CmImageTransform::ReadSettings();
    SetTransformation(std::make_unique<CmMedianFilter>());
}

void CmWienerFilterTransform::ReadSettings()
{
    CmImageTransform::ReadSettings();
    SetTransformation(std::make_unique<CmWienerFilter>());
}
} // namespace NmToolkit
