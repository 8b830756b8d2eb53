/*
 * Decodes access units into pool surfaces and, on request, into an image as well. Both Decode
 * calls end in DecodeInto, which gets a picture from the FFmpeg implementation, finds the
 * SmFrameInfo of its access unit in m_pending by frame id, and converts it. Hardware pictures are
 * copied from texture to texture and scaled or greyed on the surface; software pictures are
 * wrapped as an image, processed there and then uploaded. The implementation is made at the first
 * decode. The image resizer is kept until the source size or the scaling settings change.
 */
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"

#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegCodecId.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderImplementation.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderSeam.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <mfx/mfxstructures.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

extern "C"
{
#include <libavutil/pixfmt.h>
}

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t ShaderInputKind = DxSurfaceShaderInput;

// 5 becomes 6 and 4 stays 4. Target sizes go through this, so scaled pictures have even sides.
int64_t RoundUpToEven(int64_t x)
{
    return x % 2 != 0 ? x + 1 : x;
}

int64_t RoundDownToEven(int64_t x)
{
    return x % 2 != 0 ? x - 1 : x;
}

// Pictures in these formats carry references to GPU surfaces in their data pointers, not planes in
// memory.
bool IsHardwareFormat(int format)
{
    return format == AV_PIX_FMT_QSV || format == AV_PIX_FMT_D3D11;
}

// Three planes for planar YCbCr, one for the packed and grey formats. It decides how many of the
// picture's pointers are read.
uint32_t PlaneCount(color_format_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar || format == YCbCr444_Planar ? 3 : 1;
}

void SetScaleFactors(const AVFrame& picture, double& first, double& second)
{
    const AVRational aspect = picture.sample_aspect_ratio;
    if (aspect.num == 0 || aspect.den == 0)
        return;
    first = second = static_cast<double>(aspect.num) / static_cast<double>(aspect.den);
}
} // namespace

CmFFmpegVideoDecoder::CmFFmpegVideoDecoder(uint32_t codec, std::shared_ptr<CmDxSurfacePool> pool,
                                           std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting)
    : m_reporting(std::move(reporting))
    , m_codec(codec)
    , m_pool(std::move(pool))
{
    // Checked before the report, so a constructor that throws reports no decoder. The destructor,
    // which would report the end, does not run in that case.
    if (!m_pool)
        throw NmError::CmError(QM_LOCATION, "Surface pool cannot be null");
    if (m_reporting)
        m_reporting->DecoderCreated();
}

CmFFmpegVideoDecoder::CmFFmpegVideoDecoder(uint32_t codec, std::shared_ptr<CmDxSurfacePool> pool, uint32_t hardwareMode,
                                           std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting)
    : m_reporting(std::move(reporting))
    , m_codec(codec)
    , m_pool(std::move(pool))
    , m_hardwareMode(hardwareMode)
{
    if (!m_pool)
        throw NmError::CmError(QM_LOCATION, "Surface pool cannot be null");
    if (const auto device = m_pool->DeviceInfo())
        m_device = device->m_device;
    if (m_reporting)
        m_reporting->DecoderCreated();
}

CmFFmpegVideoDecoder::~CmFFmpegVideoDecoder()
{
    if (m_reporting)
        m_reporting->DecoderDestroyed();
    m_imageResizer.reset();
    m_greyConverter.reset();
    m_surfaceTransformer.reset();
    m_implementation.reset();
}

CmAVFramePtr CmFFmpegVideoDecoder::DecodeAVFrame(const uint8_t* data, uint64_t size, int64_t pts)
{
    // The thread count and GPU output settings are read only here, so a change made after the
    // first decode does not reach an implementation that already exists.
    if (!m_implementation)
    {
        const AVCodecID codec = GetAVCodecID(m_codec);
        if (const auto factory = CmFFmpegDecoderSeam::Implementation())
            m_implementation = factory(codec, m_device, m_hardwareMode);
        if (!m_implementation)
            m_implementation = IsHardware() ? std::make_shared<CmDecoderImplementation>(codec, m_device, m_hardwareMode)
                                            : std::make_shared<CmDecoderImplementation>(codec, m_settings.m_threadCount,
                                                                                        m_settings.m_gpuOutput);
    }
    // FFmpeg counts packet bytes in an int.
    if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        throw NmError::CmError(QM_LOCATION,
                               "Access unit of " + std::to_string(size) + " bytes is too large for FFmpeg");
    CmAVFramePtr picture;
    m_implementation->Decode(picture, data, static_cast<int32_t>(size), pts);
    return picture;
}

bool CmFFmpegVideoDecoder::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame,
                                  std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
{
    return DecodeInto(data, size, frame, surface, nullptr, result);
}

bool CmFFmpegVideoDecoder::DecodeInto(const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                                      std::shared_ptr<CmDxSurface>& surface, CmImage* readBack,
                                      SmVideoDecodingResult& result)
{
    result.Reset();
    const bool draining = data == nullptr || size == 0;
    // Mode 2 leaves out access units that are not key frames without showing them to the codec,
    // and reports success with no picture. A drain still runs, since pictures may be inside.
    if (m_settings.m_decodingMode == 2 && !frame.m_keyFrame && !draining)
        return true;
    while (true)
    {
        // The frame id travels as the pts and comes back on the picture, whatever order the codec
        // outputs in.
        const CmAVFramePtr picture = DecodeAVFrame(draining ? nullptr : data, draining ? 0 : size, frame.m_frameId);
        if (!draining)
        {
            // Stored before the search below, since the picture can belong to this same access
            // unit. The oldest entry goes when the limit is passed, which bounds the list when
            // access units yield no picture.
            m_pending.push_back(frame);
            if (m_pending.size() > MaxPendingFrames)
                m_pending.pop_front();
        }
        result.m_decoderImplementation = IsHardware() ? 4 : 5;
        if (picture)
        {
            // Pictures come out in display order: each finds its own access unit's entry.
            const auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                            [&](const SmFrameInfo& pending)
                                            { return static_cast<int64_t>(pending.m_frameId) == picture->pts; });
            // Can happen when the entry was pushed out by MaxPendingFrames newer ones before its
            // picture came.
            if (found == m_pending.end())
                throw NmError::CmError(QM_LOCATION, "FrameInfo is missing for decoded AVFrame");
            if (IsHardware() && !IsHardwareFormat(picture->format))
                throw NmError::CmError(QM_LOCATION, "Failed to decode on hardware");
            // Copied, because erasing invalidates the iterator. The entry is gone before the
            // conversion, so a picture that fails there leaves none behind.
            const SmFrameInfo info = *found;
            m_pending.erase(found);
            if (ShouldOutputFrame(*picture, info))
            {
                surface = ConvertFrameToSurface(*picture, info, readBack);
                result.m_pictureProduced = true;
            }
            // Set for a withheld picture too, so a frame id alone does not mean that a surface was
            // written.
            result.m_frameId = info.m_frameId;
        }
        // With data one pass is enough. While draining, a withheld picture is passed over and the
        // next one fetched, until one is produced or the codec is empty.
        if (!draining || !picture || result.m_pictureProduced)
            break;
    }
    // A produced picture sets both flags, so the caller drains again; they turn false once the
    // codec has nothing left to output.
    if (draining)
        result.m_callAgain = result.m_inputNotConsumed = result.m_pictureProduced;
    return true;
}

bool CmFFmpegVideoDecoder::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                                  SmVideoDecodingResult& result)
{
    std::shared_ptr<CmDxSurface> surface;
    CmImage readBack;
    const bool decoded = DecodeInto(data, size, frame, surface, &readBack, result);
    if (result.m_pictureProduced)
        image = readBack;
    return decoded;
}

void CmFFmpegVideoDecoder::Reset()
{
    // Draining to the last picture leaves the implementation waiting for a flush, which the next
    // data brings. The entries go afterwards, as the pictures they belong to are gone.
    while (DecodeAVFrame(nullptr, 0, 0))
    {
    }
    m_pending.clear();
}

void CmFFmpegVideoDecoder::SetSettings(const SmVideoDecoderSettings& settings)
{
    // Compared before the new settings are stored. The resizer has the old target size built in
    // and must be made again.
    if (SmVideoDecoderSettings::ScalingDiffers(m_settings, settings))
        m_imageResizer.reset();
    m_settings = settings;
}

bool CmFFmpegVideoDecoder::ShouldOutputFrame(const AVFrame& picture, const SmFrameInfo& frame) const
{
    if (m_settings.m_decodingMode == 2 && picture.pict_type != AV_PICTURE_TYPE_I)
        return false;
    if (m_settings.m_decodingMode == 1 && picture.pict_type == AV_PICTURE_TYPE_B)
        return false;
    return m_settings.m_outputEnabled && !(frame.m_timeStamp < m_minimumOutputTime);
}

std::pair<color_format_t, color_subformat_t> CmFFmpegVideoDecoder::GetFrameColorFormats(const AVFrame& picture)
{
    color_format_t format;
    switch (picture.format)
    {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: format = YCbCr420_Planar; break;
    case AV_PIX_FMT_RGB24: format = RGB24; break;
    case AV_PIX_FMT_BGR24: format = BGR24; break;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P: format = YCbCr422_Planar; break;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P: format = YCbCr444_Planar; break;
    case AV_PIX_FMT_GRAY8: format = Gray; break;
    case AV_PIX_FMT_RGBA: format = RGBA; break;
    case AV_PIX_FMT_BGRA: format = BGRA; break;
    default:
        throw NmError::CmError(QM_LOCATION,
                               "FFmpeg frame picture format (" + std::to_string(picture.format) + ") is unsupported");
    }
    // The J formats mean full range by themselves. For the others the range decides: a YUV420P
    // picture marked AVCOL_RANGE_JPEG gives JFIF, and an unmarked one BT601.
    if (picture.format == AV_PIX_FMT_YUVJ420P || picture.format == AV_PIX_FMT_YUVJ422P ||
        picture.format == AV_PIX_FMT_YUVJ444P)
        return {format, JFIF};
    if (picture.format == AV_PIX_FMT_GRAY8)
        return {format, NotApplicable};
    return {format, picture.color_range == AVCOL_RANGE_JPEG ? JFIF : BT601};
}

SmDxTargetSize CmFFmpegVideoDecoder::ComputeTargetSize(int64_t width, int64_t height, uint32_t divisor,
                                                       int64_t boxWidth, int64_t boxHeight)
{
    int64_t w = width;
    int64_t h = height;
    if (divisor == 1)
    {
        // With divisor 1 the box only shrinks: a picture that fits keeps its size, and a zero side
        // in the box turns the limit off. The width check keeps the aspect ratio from being 0, by
        // which the box width would be divided.
        if ((boxWidth < width || boxHeight < height) && boxWidth != 0 && boxHeight != 0 && width != 0)
        {
            if (height == 0)
            {
                w = boxWidth;
                h = 0;
            }
            else
            {
                const double aspect = static_cast<double>(width) / static_cast<double>(height);
                // The tighter side of the box decides. For 1920x1080 in 800x800 the width does: 1
                // <= 1.78, giving 800x450. In 1000x300 the height does: 3.33 > 1.78, giving
                // 533x300, rounded up to 534x300.
                if (static_cast<double>(boxWidth) / static_cast<double>(boxHeight) <= aspect)
                {
                    w = boxWidth;
                    h = static_cast<int64_t>(static_cast<double>(boxWidth) / aspect + 0.5);
                }
                else
                {
                    w = static_cast<int64_t>(static_cast<double>(boxHeight) * aspect + 0.5);
                    h = boxHeight;
                }
            }
        }
    }
    else
    {
        // Whole-number division first, then rounding up: 1918x1078 by 4 gives 479x269 and then
        // 480x270. The box is not looked at.
        w = width / divisor;
        h = height / divisor;
    }
    return {static_cast<int32_t>(RoundUpToEven(w)), static_cast<int32_t>(RoundUpToEven(h))};
}

std::shared_ptr<CmDxSurface> CmFFmpegVideoDecoder::ConvertFrameToSurface(const AVFrame& picture,
                                                                         const SmFrameInfo& frame, CmImage* readBack)
{
    const bool hardware = IsHardwareFormat(picture.format);
    std::shared_ptr<CmDxSurface> surface =
        hardware ? ConvertHardwareFrame(picture, frame) : ConvertSoftwareFrame(picture, frame, readBack);
    surface->SetFrameId(frame.m_frameId);
    // Software pictures were read back during their upload; a hardware picture is read from the
    // finished surface, after any scaling.
    if (hardware && readBack != nullptr)
        *readBack = surface->CopyToImage(true);
    return surface;
}

std::shared_ptr<CmDxSurface> CmFFmpegVideoDecoder::ConvertHardwareFrame(const AVFrame& picture,
                                                                        const SmFrameInfo& frame)
{
    std::shared_ptr<CmDxSurface> surface =
        m_pool->GetSurface(static_cast<uint64_t>(picture.width), static_cast<uint64_t>(picture.height),
                           DXGI_FORMAT_NV12, 0, ShaderInputKind);
    ID3D11Texture2D* texture = nullptr;
    intptr_t slice = 0;
    if (picture.format == AV_PIX_FMT_QSV)
    {
        const auto* qsv = reinterpret_cast<const mfxFrameSurface1*>(picture.data[3]);
        // The Media SDK surface's memory id is the pair {texture, array slice}.
        const auto* pair = static_cast<const mfxHDLPair*>(qsv->Data.MemId);
        texture = static_cast<ID3D11Texture2D*>(pair->first);
        slice = reinterpret_cast<intptr_t>(pair->second);
        if (slice == -1)
            slice = 0;
    }
    else
    {
        texture = reinterpret_cast<ID3D11Texture2D*>(picture.data[0]);
        slice = reinterpret_cast<intptr_t>(picture.data[1]);
    }
    // The copy gives the surface its own pixels, so the codec may reuse the texture once the
    // picture is freed.
    surface->CopyFromTexture(texture, static_cast<uint32_t>(slice));
    surface->SetDisplaySize({picture.width, picture.height});
    double first = 1.0;
    double second = 1.0;
    if (picture.sample_aspect_ratio.num != 0)
    {
        SetScaleFactors(picture, first, second);
        surface->SetFirstScaleFactor(first);
        surface->SetSecondScaleFactor(second);
    }
    surface->SetTimeStamp(frame.m_timeStamp);
    surface->SetSecondaryTimeStamp(frame.m_timeStamp);
    surface->SetKeyFrame(frame.m_keyFrame);
    PostProcessSurface(surface);
    return surface;
}

std::shared_ptr<CmDxSurface> CmFFmpegVideoDecoder::ConvertSoftwareFrame(const AVFrame& picture,
                                                                        const SmFrameInfo& frame, CmImage* readBack)
{
    const auto [format, subFormat] = GetFrameColorFormats(picture);
    if (const auto hook = CmFFmpegDecoderSeam::Hook())
        hook(picture);
    // The planes point into the FFmpeg picture, so the image built on them is valid only while
    // that picture lives.
    std::vector<CmStaticImageAllocator::SmPlaneBuffer> planes;
    for (uint32_t i = 0; i < PlaneCount(format); ++i)
        planes.push_back({static_cast<uint64_t>(picture.linesize[i]), picture.data[i]});
    CmImage image(std::make_unique<CmStaticImageAllocator>(static_cast<uint64_t>(picture.width),
                                                           static_cast<uint64_t>(picture.height), format, planes));
    image.SetDisplayWidth(static_cast<uint64_t>(picture.width));
    image.SetDisplayHeight(static_cast<uint64_t>(picture.height));
    CmStandardImageAttributes& attributes = image.GetAttributes();
    attributes.m_subColorFormat = subFormat;
    SetScaleFactors(picture, attributes.m_pixelAspectFactor1, attributes.m_pixelAspectFactor2);
    attributes.m_timeStamp = frame.m_timeStamp;
    attributes.m_keyFrame = frame.m_keyFrame;
    PostProcessImage(image);
    // Size and format are asked for after post-processing, which may have resized the picture or
    // turned it grey.
    std::shared_ptr<CmDxSurface> surface = m_pool->GetSurface(
        image.GetWidth(), image.GetHeight(),
        image.GetColorFormat() == Gray ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM, 0, ShaderInputKind);
    if (readBack != nullptr)
        *readBack = surface->CopyThroughImage(image);
    else
        surface->CopyFromImage(image);
    return surface;
}

bool CmFFmpegVideoDecoder::NeedsSurfaceScaling(const CmDxSurface& surface) const
{
    if (m_settings.ScaleDivisor() != 1)
        return true;
    if (m_settings.HasUnboundedSize())
        return false;
    const SmDxSurfaceSize size = surface.Size();
    // The limits are rounded up like the target size: with a maximum width of 719 a 720 wide
    // surface passes, as scaling would give 720 again.
    return !(size.m_width <= RoundUpToEven(m_settings.m_maxWidth) &&
             size.m_height <= RoundUpToEven(m_settings.m_maxHeight));
}

void CmFFmpegVideoDecoder::PostProcessSurface(std::shared_ptr<CmDxSurface>& surface)
{
    const bool scaling = NeedsSurfaceScaling(*surface);
    // Without work to do the surface stays NV12 as it was copied.
    if (!m_settings.m_grayscale && !scaling)
        return;
    if (!m_surfaceTransformer)
        m_surfaceTransformer = std::make_unique<CmDxNormalTransformers>();
    uint32_t format = DXGI_FORMAT_B8G8R8A8_UNORM;
    if (m_settings.m_grayscale)
    {
        surface->SetSubColorFormat(BT601);
        format = DXGI_FORMAT_R8_UNORM;
    }
    const SmDxSurfaceSize size = surface->Size();
    // Greying alone keeps the size but for an odd side, which loses one: 1921x1081 becomes
    // 1920x1080. Scaling replaces this target, and rounds up.
    SmDxTargetSize target{static_cast<int32_t>(RoundDownToEven(size.m_width)),
                          static_cast<int32_t>(RoundDownToEven(size.m_height))};
    if (scaling)
        target = ComputeTargetSize(size.m_width, size.m_height, m_settings.ScaleDivisor(),
                                   RoundUpToEven(m_settings.m_maxWidth), RoundUpToEven(m_settings.m_maxHeight));
    m_surfaceTransformer->SetTargetSize(target);
    m_surfaceTransformer->SetTargetFormat(format);
    m_surfaceTransformer->Transform(surface);
}

bool CmFFmpegVideoDecoder::NeedsImageScaling(const CmImage& image) const
{
    return m_settings.ScaleDivisor() != 1 ||
           (!m_settings.HasUnboundedSize() && (image.GetWidth() > static_cast<uint64_t>(m_settings.m_maxWidth) ||
                                               image.GetHeight() > static_cast<uint64_t>(m_settings.m_maxHeight)));
}

void CmFFmpegVideoDecoder::PostProcessImage(CmImage& image)
{
    CmImage converted;
    bool made = false;
    if (m_settings.m_grayscale)
    {
        if (!m_greyConverter)
            m_greyConverter = std::make_unique<CmImageColorFormatConvert>(Gray, 0);
        image.TransformInto(*m_greyConverter, converted);
        made = true;
    }
    if (NeedsImageScaling(image))
    {
        // The resizer is chosen by the source's size, also when the grey picture is what it
        // resizes.
        CreateImageResizer(image);
        if (made)
        {
            converted.Transform(*m_imageResizer);
        }
        else
        {
            image.TransformInto(*m_imageResizer, converted);
            made = true;
        }
    }
    // With no step taken the image still lies over FFmpeg's planes, which DecodeInto keeps until
    // the surface is made.
    if (made)
    {
        // The picture's memory belongs to FFmpeg: the image lets go of it.
        image.AttachAllocator(std::make_unique<CmReferenceCountingImageAllocator>());
        image = converted;
    }
}

void CmFFmpegVideoDecoder::CreateImageResizer(const CmImage& image)
{
    const std::pair<uint64_t, uint64_t> source{image.GetWidth(), image.GetHeight()};
    // A resizer made for another source size would give that source's output size.
    if (m_imageResizer && m_resizerSource == source)
        return;
    // Odd sides are rounded up before dividing: 641x481 by 2 counts as 642x482, giving 321x241 and
    // then 322x242.
    const int64_t width = RoundUpToEven(static_cast<int64_t>(image.GetWidth()));
    const int64_t height = RoundUpToEven(static_cast<int64_t>(image.GetHeight()));
    SmDxTargetSize target{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (NeedsImageScaling(image))
        target = ComputeTargetSize(width, height, m_settings.ScaleDivisor(), RoundUpToEven(m_settings.m_maxWidth),
                                   RoundUpToEven(m_settings.m_maxHeight));
    // Negative sides become 0, as the cast to unsigned would make them huge.
    m_imageResizer = std::make_unique<CmImageResize>(static_cast<uint64_t>(std::max(target.m_width, 0)),
                                                     static_cast<uint64_t>(std::max(target.m_height, 0)), true, true);
    m_imageResizer->AddFlags(2);
    m_resizerSource = source;
}
} // namespace NmMediaProcessing
