/*
 * Turns a decoded image into a surface taken from a pool. Format and size are settled first,
 * because the pool is asked for a surface of exactly those; only then is the image copied in and
 * the surface handed to the caller.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/ImageToPoolSurface.h"

#include "MediaProcessing/Video/VideoCodecUMCBase/FitToBox.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t FormatR8 = 61;
constexpr uint32_t FormatB8G8R8A8 = 87;
constexpr uint32_t ShaderInputKind = 3;
} // namespace

std::shared_ptr<CmDxSurface> ImageToPoolSurface(const CmImage& image, const SmVideoDecoderSettings& settings,
                                                CmDxSurfacePool& pool)
{
    const uint32_t format = image.GetColorFormat() == Gray ? FormatR8 : FormatB8G8R8A8;
    int64_t width = static_cast<int64_t>(image.GetWidth());
    int64_t height = static_cast<int64_t>(image.GetHeight());
    // Fitting applies only when the settings set a bound; otherwise the surface gets the image's
    // own size.
    if (!settings.HasUnboundedSize())
    {
        const auto fitted = FitToBox(width, height, settings.m_maxWidth, settings.m_maxHeight);
        width = fitted.first;
        height = fitted.second;
    }
    std::shared_ptr<CmDxSurface> surface = pool.GetSurface(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                                           format, NotApplicable, ShaderInputKind);
    surface->CopyFromImage(image);
    return surface;
}
} // namespace NmMediaProcessing
