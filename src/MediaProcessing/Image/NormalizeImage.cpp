/*
 * Applies up to three steps to a picture: deinterlacing, orientation, aspect correction. The order
 * matters: interlaced pictures cannot be given a quarter turn, and a quarter turn swaps width and
 * height and inverts the aspect factor, which the correction must read afterwards. The in-place
 * Execute runs all steps, while the other one lets the first step with work to do write from
 * source to destination and continues in the destination.
 */
#include "MediaProcessing/Image/NormalizeImage.h"

#include "MediaProcessing/Image/ImageDeinterlace.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"

#include <algorithm>

namespace NmMediaProcessing
{
namespace
{
// x + 0.5 truncated, as a size. Factors far from 1 give sizes beyond any image, which the
// resize refuses, instead of a conversion without meaning.
uint64_t Truncate(double x)
{
    // Rounds to the nearest size: 767.5 becomes 768.
    return static_cast<uint64_t>(std::min(x, 1e9) + 0.5);
}
} // namespace

CmNormalizeImage::CmNormalizeImage(bool correctPixelAspect, const SmImageOrientation& targetOrientation)
    : m_targetOrientation(targetOrientation)
    , m_correctPixelAspect(correctPixelAspect)
    , m_deinterlacer(std::make_unique<CmImageDeinterlace>(correctPixelAspect))
{
}

CmNormalizeImage::CmNormalizeImage(bool correctPixelAspect, const SmImageOrientation& targetOrientation,
                                   const ImImageTransformation& deinterlacer)
    : m_targetOrientation(targetOrientation)
    , m_correctPixelAspect(correctPixelAspect)
    , m_deinterlacer(deinterlacer.Clone())
{
}

// Written out because the deinterlacer is held by a unique_ptr. Cloning it keeps the copies
// independent of each other.
CmNormalizeImage::CmNormalizeImage(const CmNormalizeImage& other)
    : CmBaseImageTransformation(other)
    , m_targetOrientation(other.m_targetOrientation)
    , m_correctPixelAspect(other.m_correctPixelAspect)
    , m_deinterlacer(other.m_deinterlacer->Clone())
{
}

CmNormalizeImage::~CmNormalizeImage() = default;

CmNormalizeImage* CmNormalizeImage::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmNormalizeImage>(new CmNormalizeImage(*this)));
}

std::unique_ptr<ImImageTransformation> CmNormalizeImage::AspectCorrection(const CmImage& image) const
{
    if (!m_correctPixelAspect)
        return nullptr;
    const double factor = image.GetAttributes().m_pixelAspectFactor1;
    uint64_t width = image.GetWidth();
    uint64_t height = image.GetHeight();
    // The picture is only ever enlarged, so no pixels are lost: 720 wide with a factor of 1.5
    // becomes 1080 wide, and 576 high with 0.5 becomes 1152 high. Zero, negative and tiny factors
    // change nothing.
    if (factor >= 1.0)
        width = Truncate(static_cast<double>(width) * factor);
    else if (factor > 1e-9)
        height = Truncate(static_cast<double>(height) / factor);
    // A factor close to 1 can round to the old size: 640 times 1.0005 is 640.32, which stays 640
    // and needs no resize.
    if (width == image.GetWidth() && height == image.GetHeight())
        return nullptr;
    // The resize sets the pixel aspect so that the displayed shape stays: about 1.
    return std::make_unique<CmImageResize>(width, height, false, true);
}

void CmNormalizeImage::CorrectAspect(CmImage& image) const
{
    if (const auto resize = AspectCorrection(image))
        resize->Execute(image);
}

void CmNormalizeImage::Execute(CmImage& image)
{
    m_deinterlacer->Execute(image);
    CmNormalizeImageOrientation(m_targetOrientation).Execute(image);
    CorrectAspect(image);
}

void CmNormalizeImage::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    const CmStandardImageAttributes& attributes = source.GetAttributes();
    // Each branch spares a copy of the source, since its first working step reads the source
    // directly.
    if (attributes.m_interlacing != Progressive)
    {
        m_deinterlacer->Execute(source, destination);
        CmNormalizeImageOrientation(m_targetOrientation).Execute(destination);
    }
    else if (attributes.m_orientation != m_targetOrientation)
        CmNormalizeImageOrientation(m_targetOrientation).Execute(source, destination);
    else if (const auto resize = AspectCorrection(source))
    {
        resize->Execute(source, destination);
        // The aspect is already corrected here, so the call at the end is skipped.
        return;
    }
    else
    {
        destination = source;
        return;
    }
    // Reads the factor from the destination, where a quarter turn has already inverted it.
    CorrectAspect(destination);
}
} // namespace NmMediaProcessing
