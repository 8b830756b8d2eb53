// The frame output of the NVIDIA decoder: how a mapped NV12 frame becomes the picture the
// settings ask for, and how that picture is delivered.
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKVideoDecoder.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSurface.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmHardwareInformation::CudaDriverErrorText;

namespace
{
// Passed to GetInt as the default for NvidiaScaling-UseNPP: nonzero picks the NPP resize, zero the
// kernels.
constexpr int32_t UseNppByDefault = 1;

// Rounds an odd side up, 1079 to 1080, and leaves 1080 alone. NV12 stores chroma at half the size
// in both directions, so a surface needs even sides.
uint32_t Even(uint32_t side)
{
    return side + (side & 1);
}

// One plane from device memory into an image plane; a failure throws at `place`.
void CopyPlane(CmImage& image, uint64_t plane, CUdeviceptr from, size_t pitch, size_t widthInBytes, size_t rows,
               CUstream stream, const char* text, const NmError::SmSourcePlace& place)
{
    const auto& to = image.Allocator().GetWriteablePlane(plane);
    CUDA_MEMCPY2D copy;
    copy.srcMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.srcDevice = from;
    copy.srcPitch = pitch;
    copy.dstMemoryType = CU_MEMORYTYPE_HOST;
    copy.dstHost = to.GetData();
    // The two sides have their own pitches. Each row moves widthInBytes bytes, and the padding
    // behind it is left out.
    copy.dstPitch = to.GetRowStride();
    copy.WidthInBytes = widthInBytes;
    copy.Height = rows;
    // This only queues the copy. The image's memory has to stay alive and unread until the stream
    // is synchronized, which ConvertNvidiaSurfaceToCmImage does after its last plane.
    if (const CUresult status = cuMemcpy2DAsync_v2(&copy, stream))
        throw NmError::CmIntegrityError(NmError::MakeLocation(place), CudaDriverErrorText(status, text), 2);
}
} // namespace

// The mapped frame is first brought into an NV12 surface of the decoder's own, and the conversions
// read that surface instead of the mapped memory. Null means that a step failed or the pool had no
// fitting picture.
std::shared_ptr<CmNvidiaDxSurface> CmNvidiaSDKVideoDecoder::CreateOutputSurface(int64_t milliseconds,
                                                                                CUdeviceptr pointer, uint32_t pitch)
{
    const std::shared_ptr<CmNvidiaDxSurface> nv12 = CopyToNV12Surface(milliseconds, pointer, pitch);
    if (nv12 == nullptr)
        return nullptr;
    const uint32_t option = m_settings.m_outputOption;
    // Grayscale is tested first, so m_grayscale wins even when option 3 asks for BGRA.
    if (option == 4 || m_settings.m_grayscale)
        return ConvertToGrayscaleSurface(nv12, milliseconds);
    // Option 0 depends on m_gpuOutput: with it the picture becomes BGRA, without it the picture
    // stays NV12 and ConvertNvidiaSurfaceToCmImage later makes it planar.
    if (option == 3 || (option == 0 && m_settings.m_gpuOutput))
        return ConvertToBGRASurface(nv12, milliseconds);
    return nv12;
}

std::shared_ptr<CmNvidiaDxSurface> CmNvidiaSDKVideoDecoder::CopyToNV12Surface(int64_t milliseconds, CUdeviceptr pointer,
                                                                              uint32_t pitch)
{
    const uint32_t width = m_decodedWidth, height = m_decodedHeight;
    const uint32_t outputWidth = m_resolutionChecker.GetOutputWidth();
    const uint32_t outputHeight = m_resolutionChecker.GetOutputHeight();
    // Areas are compared, not sides. A decoded 1920x1080 frame (2073600 pixels) exceeds an output
    // of 1280x720 (921600) and is scaled; a frame of equal or smaller area is copied at its own
    // size and not enlarged.
    const bool copy = width * height <= outputWidth * outputHeight;
    const SmDxSurfaceSize target{Even(copy ? width : outputWidth), Even(copy ? height : outputHeight)};
    // Reused only while nobody else holds it: a picture still queued for delivery, or handed out
    // as the output, would otherwise show the next picture instead of its own.
    if (m_currentNV12Picture == nullptr || m_currentNV12Picture->Size() != target ||
        m_currentNV12Picture.use_count() > 1)
    {
        // Gives up this reference before the new surface is allocated, so that two surfaces don't
        // exist at once when nobody else holds the old one.
        m_currentNV12Picture.reset();
        m_currentNV12Picture =
            std::make_shared<CmNvidiaDxSurface>(target.m_width, target.m_height, DXGI_FORMAT_NV12, NvidiaBT601,
                                                m_decodingPool->DeviceInfo(), DxSurfaceShaderInput, false);
    }
    CmNvidiaDxSurface& picture = *m_currentNV12Picture;
    const NmTimeStamp::CmTimeStamp time(milliseconds);
    picture.SetTimeStamp(time);
    picture.SetSecondaryTimeStamp(time);
    // The display size stays that of the decoded frame, even when the surface is scaled down or
    // has a side rounded up.
    picture.SetDisplaySize({static_cast<int32_t>(width), static_cast<int32_t>(height)});
    if (copy)
    {
        CUDA_MEMCPY2D plain;
        plain.srcMemoryType = plain.dstMemoryType = CU_MEMORYTYPE_DEVICE;
        plain.srcDevice = pointer;
        plain.srcPitch = pitch;
        plain.dstDevice = picture.CudaDevicePointer();
        plain.dstPitch = picture.CudaPitch();
        plain.WidthInBytes = width;
        // NV12 keeps half as many chroma rows directly below the luma rows, so a single copy moves
        // both planes: 1080 * 3 / 2 = 1620 rows.
        plain.Height = height * 3 / 2;
        // Success means that the copy is queued on m_stream, not that it is finished. Later work
        // on the same stream runs after it.
        return cuMemcpy2DAsync_v2(&plain, m_stream) == CUDA_SUCCESS ? m_currentNV12Picture : nullptr;
    }
    const CmDeviceSurface mapped(pointer, width, height, pitch, NvidiaNV12, NvidiaBT601);
    // The NPP path works on the stream stored in the transformer's context, while the kernels get
    // m_stream passed in. Both write into the current NV12 picture.
    if (m_configReader.GetInt("NvidiaScaling-UseNPP", UseNppByDefault) != 0)
        return m_imageTransformer.ResizeNV12Surface(mapped, m_currentNV12Picture) ? m_currentNV12Picture : nullptr;
    return CmNvidiaImageTransformer::ScaleNV12Surface(m_stream, mapped, picture) == cudaSuccess ? m_currentNV12Picture
                                                                                                : nullptr;
}

// Takes a surface of the NV12 picture's size from the pool and gives it the time and display size.
// The result is null when the pool returns nothing or a surface that is not a CmNvidiaDxSurface.
std::shared_ptr<CmNvidiaDxSurface> CmNvidiaSDKVideoDecoder::PooledPicture(
    const std::shared_ptr<CmNvidiaDxSurface>& nv12, uint32_t dxgiFormat, uint32_t subColorFormat, int64_t milliseconds)
{
    const SmDxSurfaceSize size = nv12->Size();
    auto picture = std::dynamic_pointer_cast<CmNvidiaDxSurface>(
        m_decodingPool->GetSurface(size.m_width, size.m_height, dxgiFormat, subColorFormat, DxSurfaceShaderInput));
    if (picture == nullptr)
        return nullptr;
    const NmTimeStamp::CmTimeStamp time(milliseconds);
    picture->SetTimeStamp(time);
    picture->SetSecondaryTimeStamp(time);
    picture->SetDisplaySize(nv12->DisplaySize());
    return picture;
}

std::shared_ptr<CmNvidiaDxSurface> CmNvidiaSDKVideoDecoder::ConvertToBGRASurface(
    const std::shared_ptr<CmNvidiaDxSurface>& nv12, int64_t milliseconds)
{
    auto picture = PooledPicture(nv12, DXGI_FORMAT_B8G8R8A8_UNORM, 0, milliseconds);
    // The pooled picture was requested in the size of `nv12`, which the conversion insists on;
    // different sizes would end in cudaErrorInvalidValue and a null result.
    if (picture == nullptr || CmNvidiaImageTransformer::ConvertNV12SurfaceToBGRA(m_stream, *nv12, *picture) != 0)
        return nullptr;
    // The counterpart is UnmapCudaArray in DeliverNvidiaSurface, on the same stream.
    picture->MapCudaArray(m_stream);
    return picture;
}

std::shared_ptr<CmNvidiaDxSurface> CmNvidiaSDKVideoDecoder::ConvertToGrayscaleSurface(
    const std::shared_ptr<CmNvidiaDxSurface>& nv12, int64_t milliseconds)
{
    auto picture = PooledPicture(nv12, DXGI_FORMAT_R8_UNORM, NvidiaBT601, milliseconds);
    // This conversion throws when its copy can't be queued and otherwise returns success, so a
    // null result here comes from the pool.
    if (picture == nullptr || CmNvidiaImageTransformer::ConvertNV12SurfaceToGrayscale(m_stream, *nv12, *picture) != 0)
        return nullptr;
    picture->MapCudaArray(m_stream);
    return picture;
}

// Hands out the GPU picture itself, without a trip through host memory. `out` shares ownership, so
// while the receiver keeps an NV12 picture, CopyToNV12Surface sees a use count above 1 and
// allocates another.
bool CmNvidiaSDKVideoDecoder::DeliverNvidiaSurface(std::shared_ptr<CmDxSurface>& out,
                                                   const std::shared_ptr<CmNvidiaDxSurface>& picture,
                                                   SmVideoDecodingResult& result, const SmFrameInfo& frame)
{
    out = picture;
    result.m_pictureProduced = true;
    result.m_frameId = frame.m_frameId;
    // Replaces the time set while the picture was made with that of the frame being delivered.
    picture->SetTimeStamp(frame.m_timeStamp);
    picture->SetSecondaryTimeStamp(frame.m_timeStamp);
    picture->SetKeyFrame(frame.m_keyFrame);
    picture->SetFrameId(frame.m_frameId);
    // The flush comes before the unmapping, while a converted picture still has its array mapped.
    picture->FlushToDx();
    picture->UnmapCudaArray(m_stream);
    picture->SetSecondScaleFactor(m_pixelAspectRatio);
    picture->SetFirstScaleFactor(m_pixelAspectRatio);
    return true;
}

// Delivers by way of host memory: the picture is read back into an image, which waits for the GPU,
// and the image is then copied into a surface from m_imagePool. `out` is filled in either case,
// but the result reports a picture only for a valid image.
bool CmNvidiaSDKVideoDecoder::DeliverImage(std::shared_ptr<CmDxSurface>& out,
                                           const std::shared_ptr<CmNvidiaDxSurface>& picture,
                                           SmVideoDecodingResult& result, const SmFrameInfo& frame)
{
    CmImage image;
    ConvertNvidiaSurfaceToCmImage(image, *picture);
    const bool valid = image.IsValid();
    if (valid)
    {
        result.m_pictureProduced = true;
        result.m_frameId = frame.m_frameId;
    }
    out = m_imagePool->GetSurface(image.GetWidth(), image.GetHeight(), picture->DXGIFormat(), 0, DxSurfaceShaderInput);
    out->CopyFromImage(image);
    out->SetSecondScaleFactor(m_pixelAspectRatio);
    out->SetFirstScaleFactor(m_pixelAspectRatio);
    return valid;
}

void CmNvidiaSDKVideoDecoder::ConvertNvidiaSurfaceToCmImage(CmImage& image, CmNvidiaDxSurface& picture)
{
    const uint32_t format = CmNvidiaDxSurface::NvidiaFormatFromDXGIFormat(picture.DXGIFormat());
    // Every format other than BGRA and NV12 is treated as Gray, which is how R8 pictures from
    // ConvertToGrayscaleSurface arrive here.
    const color_format_t colorFormat = format == NvidiaBGRA ? BGRA : format == NvidiaNV12 ? NV12 : Gray;
    image.AllocateWithDefaultAlignment(picture.Size().m_width, picture.Size().m_height, colorFormat);
    CmStandardImageAttributes& attributes = image.GetAttributes();
    attributes.m_timeStamp = picture.TimeStamp();
    // Values 0 to 3 are passed on as they are; larger ones become 0.
    attributes.m_subColorFormat =
        static_cast<color_subformat_t>(picture.SubColorFormat() <= 3 ? picture.SubColorFormat() : 0);
    // The image itself is marked as having square pixels; DeliverImage puts m_pixelAspectRatio on
    // the surface instead.
    attributes.m_pixelAspectFactor1 = 1.0;
    attributes.m_pixelAspectFactor2 = 1.0;
    // Without device memory the image is allocated but no plane is copied into it.
    if (picture.CudaDevicePointer() != 0)
    {
        if (format == NvidiaBGRA)
            CopyRGBImage(image, picture);
        else if (format == NvidiaNV12)
        {
            CopyNV12_YPlane(image, picture);
            CopyNV12_UVPlane(image, picture);
        }
        else
            CopyGrayscaleImage(image, picture);
        // The plane copies are only queued up to here. Without this wait the conversion below and
        // the caller could read planes that are not yet filled.
        if (const CUresult status = cuStreamSynchronize(m_stream))
            throw NmError::CmIntegrityError(
                QM_LOCATION,
                CudaDriverErrorText(status, "Error syncronizing the stream with latest operation cudaMemcpy2DAsync!"),
                2);
    }
    // Options 0 and 1 expect separate U and V planes; with other options an NV12 picture keeps its
    // interleaved chroma.
    if (format == NvidiaNV12 && (m_settings.m_outputOption == 0 || m_settings.m_outputOption == 1))
        CmImageColorFormatConvert(YCbCr420_Planar, 2, 0).Execute(image);
    // The decoded size again, which can differ from the allocated one after scaling or rounding to
    // even sides.
    image.SetDisplayWidth(m_decodedWidth);
    image.SetDisplayHeight(m_decodedHeight);
}

void CmNvidiaSDKVideoDecoder::CopyRGBImage(CmImage& image, CmNvidiaDxSurface& picture)
{
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    // The row length in bytes comes from the image plane: 1920 BGRA pixels of 4 bytes are 7680.
    // The image was allocated in the picture's size, so the row count fits too.
    CopyPlane(image, 0, picture.CudaDevicePointer(), picture.CudaPitch(), plane.GetPixelStride() * plane.GetWidth(),
              picture.Size().m_height, m_stream,
              "Error copying image data (progressive BGRA plane) from device memory to host memory!", QM_PLACE);
}

void CmNvidiaSDKVideoDecoder::CopyNV12_YPlane(CmImage& image, CmNvidiaDxSurface& picture)
{
    // Luma takes one byte per pixel, so the width serves directly as the byte count.
    CopyPlane(image, 0, picture.CudaDevicePointer(), picture.CudaPitch(), picture.Size().m_width,
              picture.Size().m_height, m_stream,
              "Error copying image data (y-plane) from device memory to host memory!", QM_PLACE);
}

void CmNvidiaSDKVideoDecoder::CopyNV12_UVPlane(CmImage& image, CmNvidiaDxSurface& picture)
{
    // Chroma starts after all luma rows at full pitch: with pitch 2048 and height 1080 that is
    // byte 2211840. A row holds width / 2 pairs of two bytes, hence the full width in bytes, and
    // there are height / 2 = 540 rows.
    CopyPlane(image, 1, picture.CudaDevicePointer() + picture.CudaPitch() * picture.Size().m_height,
              picture.CudaPitch(), picture.Size().m_width, picture.Size().m_height / 2, m_stream,
              "Error copying image data (interleaved uv-plane) from device memory to host memory!", QM_PLACE);
}

void CmNvidiaSDKVideoDecoder::CopyGrayscaleImage(CmImage& image, CmNvidiaDxSurface& picture)
{
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    // A single plane like the BGRA copy, with the Gray plane's pixel stride setting the row
    // length.
    CopyPlane(image, 0, picture.CudaDevicePointer(), picture.CudaPitch(), plane.GetPixelStride() * plane.GetWidth(),
              picture.Size().m_height, m_stream,
              "Error copying image data (progressive BGRA plane) from device memory to host memory!", QM_PLACE);
}
} // namespace NmMediaProcessing
