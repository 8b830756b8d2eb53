#include "MediaProcessing/Image/ImageBoundingRectangleResize.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cmath>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;

namespace
{
// floor(x + 0.5) as a size. Aspect ratios of 0, infinite or not a number give sizes far beyond
// any image, which the inner resize refuses, instead of a conversion without meaning.
uint64_t Round(double x)
{
    constexpr double kLargest = 1e9;
    if (!(x >= 0.0))
        return 0;
    return static_cast<uint64_t>(std::floor(std::min(x, kLargest) + 0.5));
}
} // namespace

CmImageBoundingRectangleResize::CmImageBoundingRectangleResize(uint64_t width, uint64_t height, uint32_t fitMode,
                                                               double targetPixelAspectRatio)
    : m_width(width)
    , m_height(height)
    , m_targetPixelAspectRatio(targetPixelAspectRatio)
    , m_fitMode(fitMode)
{
    if (width > 32767)
        throw CmIntegrityError(QM_LOCATION, "Bounding rectangle width out of range", 2);
    if (height > 32767)
        throw CmIntegrityError(QM_LOCATION, "Bounding rectangle height out of range", 2);
    if (width == 0 && height == 0)
        throw CmIntegrityError(QM_LOCATION, "No bounding dimensions given", 2);
}

// A copy starts without a computed size; it builds its inner resize at its first execution.
CmImageBoundingRectangleResize::CmImageBoundingRectangleResize(const CmImageBoundingRectangleResize& other)
    : CmBaseImageTransformation(other)
    , m_width(other.m_width)
    , m_height(other.m_height)
    , m_targetPixelAspectRatio(other.m_targetPixelAspectRatio)
    , m_fitMode(other.m_fitMode)
{
}

CmImageBoundingRectangleResize::~CmImageBoundingRectangleResize() = default;

CmImageBoundingRectangleResize* CmImageBoundingRectangleResize::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmImageBoundingRectangleResize>(new CmImageBoundingRectangleResize(*this)));
}

void CmImageBoundingRectangleResize::FitSize(const CmImage& source, uint64_t& width, uint64_t& height) const
{
    const double srcWidth = static_cast<double>(source.GetWidth());
    const double srcHeight = static_cast<double>(source.GetHeight());
    // The picture's displayed width-to-height ratio in target pixels.
    const double d = srcWidth * source.GetAttributes().m_pixelAspectFactor1 / (srcHeight * m_targetPixelAspectRatio);
    const uint64_t widthForHeight = Round(static_cast<double>(m_height) * d);
    const uint64_t heightForWidth = Round(static_cast<double>(m_width) / d);
    // With both bounds, the width bound decides when the picture fitted to the height would be
    // as wide (fit) or not as wide (cover) as the rectangle.
    const bool cover = m_fitMode >= 2;
    const bool byWidth =
        m_height == 0 || (m_width != 0 && (cover ? widthForHeight < m_width : m_width <= widthForHeight));
    width = std::max<uint64_t>(byWidth ? m_width : widthForHeight, 1);
    height = std::max<uint64_t>(byWidth ? heightForWidth : m_height, 1);
    if (cover && m_width != 0 && m_height != 0)
        return;
    if (m_fitMode == 1 && (width > source.GetWidth() || height > source.GetHeight()))
    {
        width = Round(srcHeight * d);
        height = source.GetHeight();
        if (width > source.GetWidth())
        {
            width = source.GetWidth();
            height = Round(srcWidth / d);
        }
        width = std::max<uint64_t>(width, 1);
        height = std::max<uint64_t>(height, 1);
    }
    // Both sides are rounded on their own, so the side that follows from the other can come out
    // one pixel beyond its bound; a fit never leaves the rectangle.
    if (m_width != 0)
        width = std::min(width, m_width);
    if (m_height != 0)
        height = std::min(height, m_height);
}

void CmImageBoundingRectangleResize::Execute(const CmImage& source, CmImage& destination)
{
    if (!source.IsValid())
        throw CmIntegrityError(QM_LOCATION, "No valid image data", 1);
    uint64_t width = 0;
    uint64_t height = 0;
    FitSize(source, width, height);
    if (m_resize == nullptr || width != m_lastWidth || height != m_lastHeight)
    {
        // Built first: a size the resize refuses leaves the last one in place.
        auto resize = std::make_unique<CmImageResize>(width, height, false, true);
        m_resize = std::move(resize);
        m_lastWidth = width;
        m_lastHeight = height;
    }
    m_resize->AddFlags(GetFlags());
    m_resize->Execute(source, destination);
}
} // namespace NmMediaProcessing
