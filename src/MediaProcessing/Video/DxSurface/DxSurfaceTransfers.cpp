/*
 * Moves pictures between a surface's texture and images in memory, other textures, Direct3D 9 and
 * surfaces of other devices. Reading and writing an image first try the context's in-place
 * interface and fall back to Map and Unmap; both routes run the same lambda over a row pointer and
 * pitch, so the pixel work exists once. Writing stores the picture's attributes in the surface's
 * members, and reading back puts them on the new image. Copies between devices pass through a
 * shared handle on one adapter and through mapped memory between two adapters.
 */
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

namespace NmMediaProcessing
{
using NmPlatform::CmComPtr;

namespace
{
// Called just before a throw, so that a caller who catches the error can still read which HRESULT
// failed. The cast keeps the bits, so a negative failure code is stored as a large unsigned
// number.
void RecordLastError(HRESULT result)
{
    NmPlatform::SetLastError(static_cast<uint32_t>(result));
}

// The default covers B8G8R8A8 and also the zeroed description CopyToImage has when there is no
// texture, so an unlisted format is not refused here.
color_format_t ImageFormatOf(uint32_t dxgiFormat)
{
    switch (dxgiFormat)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM: return RGB32;
    case DXGI_FORMAT_R8_UNORM: return Gray;
    case DXGI_FORMAT_NV12: return NV12;
    default: return BGR32;
    }
}

// The mapped planes of a surface as an image's memory.
std::unique_ptr<CmStaticImageAllocator> MappedPlanes(const std::vector<SmDxSurfaceMappingPlane>& planes, uint64_t width,
                                                     uint64_t height, color_format_t format)
{
    // NV12 needs two entries in planes, luma first and interleaved chroma second; the other
    // formats use planes[0] alone. The allocator works on the mapped rows themselves, so it must
    // be gone before they are unmapped.
    if (format == NV12)
        return std::make_unique<CmStaticImageAllocator>(
            width, height, format,
            std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{planes[0].m_rowPitch, planes[0].m_data},
                                                               {planes[1].m_rowPitch, planes[1].m_data}});
    return std::make_unique<CmStaticImageAllocator>(width, height, format, planes[0].m_rowPitch, planes[0].m_data);
}
} // namespace

void CmDxSurface::CopyFromTexture(ID3D11Texture2D* source, uint32_t subresource)
{
    if (m_texture == nullptr)
        CreateTexture();
    // The box has this surface's size and starts at the source's top left corner: a 32x16 surface
    // takes the first 32 pixels of the first 16 rows of a 64x48 texture. The source must be at
    // least that large and of a compatible format, since CopySubresourceRegion neither scales nor
    // converts.
    const D3D11_BOX box = {0, 0, 0, m_description->Width, m_description->Height, 1};
    m_device->m_context->CopySubresourceRegion(m_texture.get(), 0, 0, 0, 0, source, subresource, &box);
}

IDirect3DSurface9* CmDxSurface::D3D9Surface(IDirect3DDevice9* device)
{
    // Once made, the surface is handed back whatever device is passed, even null. The pointer is
    // borrowed: this object keeps the reference.
    if (m_d3d9Surface)
        return m_d3d9Surface.Get();
    // The call fills a null handle with a new texture's; a copy keeps the surface's own, and a
    // surface without one has nothing to show through Direct3D 9.
    HANDLE handle = m_sharedHandle;
    CmComPtr<IDirect3DTexture9> texture;
    // A surface without a shared handle gets E_INVALIDARG without any call, and so ends in the
    // same error as a failed creation. D3DFMT_A8R8G8B8 is Direct3D 9's name for bytes in the order
    // B, G, R, A, the layout of a B8G8R8A8 texture.
    const HRESULT created =
        handle == nullptr
            ? E_INVALIDARG
            : device->CreateTexture(m_description->Width, m_description->Height, 1, D3DUSAGE_RENDERTARGET,
                                    D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture.ReleaseAndGetAddressOf(), &handle);
    if (FAILED(created))
    {
        RecordLastError(created);
        throw NmError::CmError(QM_LOCATION, "Error creating D3D9 texture!");
    }
    // Only the level's surface is kept. It holds its parent texture alive, so the local texture
    // pointer may go at the end of this method.
    const HRESULT level = texture->GetSurfaceLevel(0, m_d3d9Surface.ReleaseAndGetAddressOf());
    if (FAILED(level))
    {
        RecordLastError(level);
        throw NmError::CmError(QM_LOCATION, "Error getting surface from texture!");
    }
    return m_d3d9Surface.Get();
}

CmImage CmDxSurface::CopyToImage(bool convert)
{
    D3D11_TEXTURE2D_DESC description{};
    if (m_texture != nullptr)
        m_texture->GetDesc(&description);
    const color_format_t format = ImageFormatOf(description.Format);
    const auto describe = [&](CmImage& image) { DescribeReadBack(image, format); };
    CmImage result;
    const auto convertFrom = [&](const std::vector<SmDxSurfaceMappingPlane>& planes)
    {
        // Gray has no chroma to convert, so it is copied as gray even when convert is true. Other
        // formats become planar 4:2:0 in BT601 when converting and keep their own layout
        // otherwise.
        if (convert && format != Gray)
        {
            // Converted straight from the texture's rows (the conversion reads fields as the
            // attributes say), without a copy of its pixels first.
            CmImage mapped(MappedPlanes(planes, description.Width, description.Height, format));
            // Must come before the transform: result is not described afterwards in this branch,
            // so its time stamp, display size and the rest reach it only through mapped.
            describe(mapped);
            CmImageColorFormatConvert toPlanar(YCbCr420_Planar, BT601, 0);
            mapped.TransformInto(toPlanar, result);
        }
        else
        {
            result.AllocateWithDefaultAlignment(description.Width, description.Height, format);
            result.Allocator().CopyFrom(*MappedPlanes(planes, description.Width, description.Height, format));
            describe(result);
        }
    };
    // A device whose textures are in the processor's memory gives their rows; others a copy in
    // the staging texture. Map's refusals (no texture, a mapped surface, a format) stay first.
    CmComPtr<ImDirectUpload> direct;
    // The mapped check keeps this route from reading behind a caller's mapping; such a surface
    // falls through to Map, which throws. A context without the interface falls through in the
    // same way.
    if (m_texture != nullptr && !IsMapped() && IsMappable(DXGIFormat()) && SUCCEEDED(m_device->m_context.As(direct)))
    {
        const auto readRows = [&](const uint8_t* rows, UINT rowPitch)
        {
            // The image over the rows is only read from.
            auto* data = const_cast<uint8_t*>(rows);
            std::vector<SmDxSurfaceMappingPlane> planes{{rowPitch, data}};
            // Both NV12 planes share one pitch and the chroma follows the last luma row: with a
            // pitch of 384 and 180 rows it starts at byte 69120. The size_t keeps the product out
            // of 32-bit arithmetic.
            if (format == NV12)
                planes.push_back({rowPitch, data + size_t{rowPitch} * description.Height});
            convertFrom(planes);
        };
        if (SUCCEEDED(direct->ReadInPlace(m_texture.get(), 0, readRows)))
            return result;
    }
    // Map(true) asks for the texture's present pixels. The matching Unmap(false) only ends the
    // mapping, as nothing has been changed that should go back.
    Map(true);
    try
    {
        convertFrom(m_mappingData);
    }
    catch (...)
    {
        Unmap(false);
        throw;
    }
    Unmap(false);
    return result;
}

void CmDxSurface::DescribeReadBack(CmImage& image, color_format_t format) const
{
    CmStandardImageAttributes& attributes = image.GetAttributes();
    // Only gray reports the sub color format stored in the surface. NV12 is reported as BT601
    // whatever is stored, and the RGB formats as NotApplicable.
    attributes.m_subColorFormat = static_cast<color_subformat_t>(format == Gray   ? m_subColorFormat
                                                                 : format == NV12 ? BT601
                                                                                  : NotApplicable);
    attributes.m_timeStamp = m_timeStamp;
    attributes.m_interlacing = static_cast<interlacing_t>(m_interlacing);
    attributes.m_orientation = m_orientation;
    attributes.m_keyFrame = m_keyFrame;
    attributes.m_invalid = m_flagged;
    attributes.m_pixelAspectFactor1 = m_firstScaleFactor;
    attributes.m_pixelAspectFactor2 = m_secondScaleFactor;
    const SmDxSurfaceDisplaySize display = DisplaySize();
    image.SetDisplayWidth(static_cast<uint64_t>(display.m_width));
    image.SetDisplayHeight(static_cast<uint64_t>(display.m_height));
}

void CmDxSurface::CopyFromImage(const CmImage& image)
{
    const uint64_t width = m_description->Width;
    const uint64_t height = m_description->Height;
    const color_format_t imageFormat = image.GetColorFormat();
    const bool gray = imageFormat == Gray;
    // The converted picture is written straight into the mapped rows, so the texture's pixels
    // must have the size of the target's.
    const uint32_t format = DXGIFormat();
    // Gray goes only into R8 and colour only into the two four-byte formats, so NV12 surfaces
    // refuse both. The check stands before the shadow and the mapping, so a refusal leaves them as
    // they were.
    if (gray ? format != DXGI_FORMAT_R8_UNORM
             : format != DXGI_FORMAT_B8G8R8A8_UNORM && format != DXGI_FORMAT_R8G8B8A8_UNORM)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Cannot write an image of color format " + std::to_string(imageFormat) +
                                            " into a surface of DXGI format " + std::to_string(format),
                                        1);
    // A shadow made for another colour format is made again: the pool hands one surface to
    // pictures of any format (a camera's JPEG stream may go from 4:2:0 to 4:2:2).
    const bool resize = width != image.GetWidth() || height != image.GetHeight();
    if ((resize && !m_imageShadow.IsValid()) ||
        (m_imageShadow.IsValid() && m_imageShadow.GetColorFormat() != imageFormat))
        m_imageShadow.AllocateWithDefaultAlignment(width, height, imageFormat);

    const auto convertInto = [&](uint8_t* rows, UINT rowPitch)
    {
        CmImage target(std::make_unique<CmStaticImageAllocator>(width, height, gray ? Gray : BGRA, rowPitch, rows));
        CmImageColorFormatConvert converter =
            gray ? CmImageColorFormatConvert(Gray, image.GetAttributes().m_subColorFormat, 0)
                 : CmImageColorFormatConvert(BGRA, 0);
        // The choice rests on the shadow being there, not on the sizes: once a picture has needed
        // resizing, later ones pass through the shadow too, even those that already fit.
        if (m_imageShadow.IsValid())
        {
            CmImageResize(width, height, true, true).Execute(image, m_imageShadow);
            converter.Execute(m_imageShadow, target);
        }
        else
        {
            converter.Execute(image, target);
        }
        // Taken from target, not from image, so the surface describes the pixels it holds: a
        // 1280x720 picture in a 1920x1080 surface gets a display size of 1920x1080. Being in the
        // lambda, this serves both routes, and a conversion that throws leaves the old attributes.
        TakeAttributes(target);
    };
    // A device whose textures are in the processor's memory takes the picture there; others
    // through the staging texture and a copy.
    CmComPtr<ImDirectUpload> upload;
    if (!IsMapped() && SUCCEEDED(m_device->m_context.As(upload)) &&
        SUCCEEDED(upload->WriteInPlace(m_texture.get(), 0, convertInto)))
        return;
    Map(false);
    try
    {
        // One plane is enough, because the formats let through above are all single-plane.
        convertInto(m_mappingData[0].m_data, m_mappingData[0].m_rowPitch);
    }
    catch (...)
    {
        // Nothing of a picture that failed reaches the texture, and the surface is not left
        // mapped: the next Map would refuse it.
        Unmap(false);
        throw;
    }
    Unmap(true);
}

// The counterpart of DescribeReadBack. A picture has one time stamp, which fills both of the
// surface's; the frame id is not touched.
void CmDxSurface::TakeAttributes(const CmImage& picture)
{
    const CmStandardImageAttributes& attributes = picture.GetAttributes();
    m_displayWidth = static_cast<int64_t>(picture.GetDisplayWidth());
    m_displayHeight = static_cast<int64_t>(picture.GetDisplayHeight());
    m_timeStamp = attributes.m_timeStamp;
    m_secondaryTimeStamp = attributes.m_timeStamp;
    m_firstScaleFactor = attributes.m_pixelAspectFactor1;
    m_secondScaleFactor = attributes.m_pixelAspectFactor2;
    m_interlacing = attributes.m_interlacing;
    m_orientation = attributes.m_orientation;
    m_subColorFormat = attributes.m_subColorFormat;
    m_keyFrame = attributes.m_keyFrame;
    m_flagged = attributes.m_invalid;
}

void CmDxSurface::CopyDevice2Device(std::shared_ptr<CmDxSurface> destination)
{
    if (IsSameAdapter(destination) && IsSameDevice(destination))
        throw NmError::CmSystemError(QM_LOCATION, "CmDxSurface::CopyDevice2Device No need to copy between devices");
    // Both ends: the copy between adapters writes four-byte pixels into the destination's rows.
    if (DXGIFormat() != DXGI_FORMAT_B8G8R8A8_UNORM || destination->DXGIFormat() != DXGI_FORMAT_B8G8R8A8_UNORM)
        throw NmError::CmSystemError(QM_LOCATION, "CmDxSurface::CopyDevice2Device only handles BGRA");

    // The sub color format is left out on purpose of the list: the destination keeps its own.
    destination->SetTimeStamp(TimeStamp());
    destination->SetSecondaryTimeStamp(SecondaryTimeStamp());
    destination->SetInterlacing(Interlacing());
    destination->SetOrientation(Orientation());
    destination->SetFrameId(FrameId());
    destination->SetDisplaySize(DisplaySize());
    destination->SetFirstScaleFactor(FirstScaleFactor());
    destination->SetSecondScaleFactor(SecondScaleFactor());
    destination->SetKeyFrame(IsKeyFrame());
    destination->SetFlagged(IsFlagged());

    // Failures of the copy name this operation, where callers look for them.
    if (IsSameAdapter(destination))
        CopyWithinAdapter(*destination, QM_PLACE);
    else
        CopyAcrossAdapters(*destination);
}

// A shared handle cannot be opened on another adapter, so the pixels travel through memory: the
// source is mapped for reading, the destination for writing. Unmap(true) sends the written rows to
// the destination's texture, and the flush must follow it to submit that work.
void CmDxSurface::CopyAcrossAdapters(CmDxSurface& destination)
{
    Map(true);
    destination.Map(false);
    const SmDxSurfaceSize from = Size();
    const SmDxSurfaceSize to = destination.Size();
    const SmDxSurfaceMappingPlane& source = MappingData()[0];
    const SmDxSurfaceMappingPlane& target = destination.MappingData()[0];
    CmStaticImageAllocator(to.m_width, to.m_height, BGRA, target.m_rowPitch, target.m_data)
        .CopyFrom(CmStaticImageAllocator(from.m_width, from.m_height, BGRA, source.m_rowPitch, source.m_data));
    destination.Unmap(true);
    Unmap(false);
    destination.Flush();
}

// Opens the source's texture on the destination's device and copies there. The caller's place goes
// into the errors, so they name CopyDevice2Device instead of this helper.
void CmDxSurface::CopyWithinAdapter(CmDxSurface& destination, const NmError::SmSourcePlace& place)
{
    CmComPtr<IDXGIResource> resource;
    if (FAILED(CmComPtr<ID3D11Texture2D>(Texture().get()).As(resource)))
        throw NmError::CmError(NmError::MakeLocation(place), "Texture does not support the IDXGIResource interface!");
    // A handle from GetSharedHandle is not an NT handle and must not be closed; it lives as long
    // as the texture.
    HANDLE handle = nullptr;
    const HRESULT shared = resource->GetSharedHandle(&handle);
    if (FAILED(shared) || handle == nullptr)
    {
        RecordLastError(shared);
        throw NmError::CmError(NmError::MakeLocation(place), "Error getting shared handle of texture!");
    }
    const NmHardwareInformation::SmDX11DeviceInfo& target = *destination.DeviceInfoPointer();
    CmComPtr<ID3D11Texture2D> opened;
    const HRESULT result = target.m_device->OpenSharedResource(
        handle, ID3D11Texture2D::Iid, reinterpret_cast<void**>(opened.ReleaseAndGetAddressOf()));
    if (FAILED(result))
    {
        RecordLastError(result);
        throw NmError::CmError(NmError::MakeLocation(place), "Error sharing surface with other device!");
    }
    // This must be the destination's context, since both textures now belong to that device.
    // CopyResource needs equal sizes and compatible formats and returns no result to check.
    target.m_context->CopyResource(destination.Texture().get(), opened.Get());
}
} // namespace NmMediaProcessing
