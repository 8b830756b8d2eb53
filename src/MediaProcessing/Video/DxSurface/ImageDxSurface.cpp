/*
 * Delays the GPU work of a surface behind one flag, m_uploaded. Storing a picture clears the flag,
 * and Map, Flush and Texture run Upload first, which creates the texture if needed, writes the
 * kept picture and sets the flag. Reading a picture back picks its source by the same flag.
 */
#include "MediaProcessing/Video/DxSurface/ImageDxSurface.h"

namespace NmMediaProcessing
{
CmImageDxSurface::CmImageDxSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                                   std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, uint32_t kind)
{
    // Initialize records the description only, and its argument order differs from the
    // constructor's.
    Initialize(std::move(device), width, height, kind, subColorFormat, dxgiFormat);
}

CmImageDxSurface::~CmImageDxSurface()
{
    m_image.Clear();
}

void CmImageDxSurface::Upload()
{
    if (m_uploaded)
        return;
    // Set first: the upload maps and unmaps this surface, which must not upload again.
    m_uploaded = true;
    try
    {
        // The texture is made once and reused by later pictures. The write below names the base
        // class because the override would just keep the picture again.
        if (!HasTexture())
            CreateTexture();
        // A surface given no picture yet has nothing to write.
        if (m_image.IsValid())
            CmDxSurface::CopyFromImage(m_image);
    }
    catch (...)
    {
        // The kept picture stays what the surface holds: the texture did not take it.
        m_uploaded = false;
        throw;
    }
}

void CmImageDxSurface::Map(bool readBack)
{
    Upload();
    CmDxSurface::Map(readBack);
}

void CmImageDxSurface::Flush()
{
    Upload();
    CmDxSurface::Flush();
}

std::shared_ptr<ID3D11Texture2D> CmImageDxSurface::Texture()
{
    Upload();
    return CmDxSurface::Texture();
}

CmImage CmImageDxSurface::CopyToImage(bool convert)
{
    // Before the upload, convert has no effect.
    if (m_uploaded)
        return CmDxSurface::CopyToImage(convert);
    return m_image;
}

void CmImageDxSurface::CopyFromImage(const CmImage& image)
{
    m_image = image;
    const CmStandardImageAttributes& attributes = m_image.GetAttributes();
    // The base setters are called directly, as the kept image already holds these values.
    CmDxSurface::SetDisplaySize(
        {static_cast<int32_t>(m_image.GetDisplayWidth()), static_cast<int32_t>(m_image.GetDisplayHeight())});
    CmDxSurface::SetTimeStamp(attributes.m_timeStamp);
    // An image has one time stamp, so both of the surface's take it.
    CmDxSurface::SetSecondaryTimeStamp(attributes.m_timeStamp);
    CmDxSurface::SetFirstScaleFactor(attributes.m_pixelAspectFactor1);
    CmDxSurface::SetSecondScaleFactor(attributes.m_pixelAspectFactor2);
    CmDxSurface::SetInterlacing(attributes.m_interlacing);
    CmDxSurface::SetOrientation(attributes.m_orientation);
    CmDxSurface::SetSubColorFormat(attributes.m_subColorFormat);
    CmDxSurface::SetKeyFrame(attributes.m_keyFrame);
    CmDxSurface::SetFlagged(attributes.m_invalid);
    // The next GPU use now replaces the texture's old picture.
    m_uploaded = false;
}

CmImage CmImageDxSurface::CopyThroughImage(const CmImage& image)
{
    CopyFromImage(image);
    // The flag was just cleared, so this returns the kept image unconverted.
    return CopyToImage(true);
}

// Updating both sides keeps an image returned before the upload in step with the surface.
void CmImageDxSurface::SetTimeStamp(const NmTimeStamp::CmTimeStamp& time)
{
    m_image.GetAttributes().m_timeStamp = time;
    CmDxSurface::SetTimeStamp(time);
}

void CmImageDxSurface::SetInterlacing(uint32_t interlacing)
{
    m_image.GetAttributes().m_interlacing = static_cast<interlacing_t>(interlacing);
    CmDxSurface::SetInterlacing(interlacing);
}

void CmImageDxSurface::SetOrientation(const SmImageOrientation& orientation)
{
    m_image.GetAttributes().m_orientation = orientation;
    CmDxSurface::SetOrientation(orientation);
}

void CmImageDxSurface::SetFlagged(bool flagged)
{
    m_image.GetAttributes().m_invalid = flagged;
    CmDxSurface::SetFlagged(flagged);
}
} // namespace NmMediaProcessing
