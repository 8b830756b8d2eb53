/*
 * Decodes one JPEG picture per call on the processor, into an image or, through that image, into a
 * pool surface. The public overloads settle the calls that need no decoding; the private method
 * then reads the header, picks the output layout, decodes whole tiles at the reduced size and
 * crops the padding. The decoder and the picture memory are members reused between calls, so the
 * order in which shared images are let go matters. Unusable pictures give false, while wrong
 * arguments and set-up errors are thrown.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/VideoDecoderJPEG.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageCrop.h"
#include "MediaProcessing/Video/VideoCodecJPEG/ImageToPoolSurface.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <new>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t ProcessorImplementation = 7;

// The divisor as a DCT scale: 1, 2 and 4 as they are, everything else 1/8.
int DctScaleOf(uint32_t divisor)
{
    // The result is an exponent: sizes are divided by 1 << scale. A divisor of 3 therefore gives
    // scale 3 and a picture at 1/8, not 1/3.
    switch (divisor)
    {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return 3;
    }
}
} // namespace

CmVideoDecoderJPEG::CmVideoDecoderJPEG(const std::shared_ptr<CmDxSurfacePool>& pool,
                                       std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting)
    : m_reporting(std::move(reporting))
    , m_pool(pool)
{
    // Checked before DecoderCreated is reported. The destructor doesn't run for an object whose
    // constructor threw, so a count raised earlier would never be lowered.
    if (!m_pool)
        throw NmError::CmIntegrityError(QM_LOCATION, "Surface pool is nullptr!", 2);
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    if (m_reporting)
        m_reporting->DecoderCreated();
}

CmVideoDecoderJPEG::~CmVideoDecoderJPEG()
{
    if (m_reporting)
        m_reporting->DecoderDestroyed();
}

// Decodes into a temporary image and hands that to the pool. The caller's surface is left as it
// was when no picture comes out, which includes the calls that return true for null data or
// disabled output.
bool CmVideoDecoderJPEG::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame,
                                std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
{
    CmImage image;
    const bool ok = Decode(data, size, frame, image, result);
    if (ok && result.m_pictureProduced)
        surface = ImageToPoolSurface(image, m_settings, *m_pool);
    return ok;
}

// The order of the checks is part of the behaviour: null data returns true whatever the size, and
// a bad length throws even when output is disabled.
bool CmVideoDecoderJPEG::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                                SmVideoDecodingResult& result)
{
    result.Reset();
    result.m_decoderImplementation = ProcessorImplementation;
    if (data == nullptr)
        return true;
    if (size == 0 || size > 2147483647u)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid source data length for non-NULL source data", 3);
    // The frame is acknowledged by its id, but its bytes are not looked at, so a broken picture
    // also gives true here.
    if (!m_settings.m_outputEnabled)
    {
        result.m_frameId = frame.m_frameId;
        return true;
    }
    return DecodeUsingJPEGView(data, size, frame, image, result);
}

bool CmVideoDecoderJPEG::DecodeUsingJPEGView(const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                                             CmImage& image, SmVideoDecodingResult& result)
{
    m_decoder.Reset();
    UIC::CMemBuffInput input;
    if (input.Open(data, static_cast<int>(size)) != UIC::BaseStream::StatusOk)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error opening JPEG decoder data input", 1);
    if (m_decoder.SetSource(&input) != UIC::JPEG_OK)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error setting JPEG decoder data source", 1);

    int width = 0;
    int height = 0;
    int channels = 0;
    int precision = 0;
    UIC::JCOLOR color = UIC::JC_UNKNOWN;
    UIC::JSS sampling = UIC::JS_OTHER;
    const UIC::JERRCODE header = m_decoder.ReadHeader(&width, &height, &channels, &color, &sampling, &precision);
    if (header == UIC::JPEG_ERR_ALLOC)
        throw std::bad_alloc();
    // The range test relies on the order of the enumerators from JC_GRAY to JC_YCBCR. RGB and BGR
    // pass it, because with m_grayscale they can still be decoded; otherwise they are turned down
    // further on.
    if (header != UIC::JPEG_OK || color < UIC::JC_GRAY || color > UIC::JC_YCBCR ||
        (sampling != UIC::JS_444 && sampling != UIC::JS_422 && sampling != UIC::JS_420))
        return false;

    // The caller may hand back the image of the last call, which shares its memory with m_picture.
    // Its share has to go first for that memory to be free for reuse.
    image.ReleaseSharedData();
    // The picture is decoded into the decoder's own image, which the caller's then shares: once
    // the caller has let go of the last picture, the next one reuses its memory instead of
    // allocating (and faulting in) a new one.
    m_picture.ReleaseSharedData();
    // Whole 16 x 16 tiles are decoded; the padding is cropped off at the end.
    const uint64_t padWidth = width % 16 == 0 ? 0 : 16 - width % 16;
    // A 100 x 75 picture gets 12 columns and 5 rows of padding, making 112 x 80.
    const uint64_t padHeight = height % 16 == 0 ? 0 : 16 - height % 16;
    const int dctScale = DctScaleOf(m_settings.ScaleDivisor());
    // Taken from the scale and not from the setting, so that the sizes below match what the
    // decoder is told to produce.
    const uint64_t f = 1u << dctScale;
    // The padded size is a multiple of 16 and f is at most 8, so nothing is lost in the division.
    // The lower bound of 1 matters for a header that gives a size of 0.
    const uint64_t outWidth = std::max<uint64_t>((static_cast<uint64_t>(width) + padWidth) / f, 1);
    const uint64_t outHeight = std::max<uint64_t>((static_cast<uint64_t>(height) + padHeight) / f, 1);
    // Rounded up so that a reduced sample covering both picture and padding is cropped too. At f =
    // 4, 5 rows of padding become 2, and the 20 decoded rows leave 18 of the picture.
    const uint64_t scaledPadWidth = (padWidth + f - 1) / f;
    const uint64_t scaledPadHeight = (padHeight + f - 1) / f;

    // Stays Gray for gray pictures and for every picture when m_grayscale is set.
    color_format_t format = Gray;
    if (!m_settings.m_grayscale)
    {
        if (color == UIC::JC_RGB)
            format = RGB24;
        else if (color == UIC::JC_BGR)
            format = BGR24;
        else if (color == UIC::JC_YCBCR)
            format = sampling == UIC::JS_444   ? YCbCr444_Planar
                     : sampling == UIC::JS_422 ? YCbCr422_Planar
                                               : YCbCr420_Planar;
    }
    // Must have the padded size, since the decoder writes whole tiles.
    m_picture.AllocateWithDefaultAlignment(outWidth, outHeight, format);

    const IppiSize destinationSize{static_cast<int>(outWidth), static_cast<int>(outHeight)};
    UIC::JERRCODE destination = UIC::JPEG_OK;
    if (format == Gray)
    {
        // With m_grayscale the destination is declared JC_GRAY whatever the picture's own color,
        // which is how color pictures come out as a single plane.
        const auto& plane = m_picture.Allocator().GetWriteablePlane(0);
        destination = m_decoder.SetDestination(plane.GetData(), static_cast<int>(plane.GetRowStride()), destinationSize,
                                               static_cast<int>(m_picture.Allocator().GetNumberOfPlanes()),
                                               m_settings.m_grayscale ? UIC::JC_GRAY : color, sampling, 8, dctScale);
    }
    else if (format == YCbCr444_Planar || format == YCbCr422_Planar || format == YCbCr420_Planar)
    {
        uint8_t* planes[4] = {};
        int pitches[4] = {};
        for (uint64_t i = 0; i < 3; ++i)
        {
            const auto& plane = m_picture.Allocator().GetWriteablePlane(i);
            planes[i] = plane.GetData();
            pitches[i] = static_cast<int>(plane.GetRowStride());
        }
        destination = m_decoder.SetDestination(planes, pitches, destinationSize, 3, color, sampling, 8, dctScale);
    }
    else
    {
        // RGB24 and BGR24 end up here. The caller's image then has the new size and format, but no
        // picture was decoded into it.
        image = m_picture;
        return false;
    }
    if (destination != UIC::JPEG_OK)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error setting JPEG decoder destination", 1);

    // The compressed data is pulled through input during this call, so input has to stay open and
    // alive until it returns.
    const UIC::JERRCODE read = m_decoder.ReadData();
    if (read == UIC::JPEG_ERR_ALLOC)
        throw std::bad_alloc();
    // JPEG_ERR_BUFF means that the data ran out early. What was decoded is kept and flagged as
    // m_invalid below.
    if (read != UIC::JPEG_OK && read != UIC::JPEG_ERR_BUFF)
        return false;

    image = m_picture;
    if (padWidth != 0 || padHeight != 0)
    {
        // For 100 x 75 at divisor 4 this is 28 - 3 = 25 by 20 - 2 = 18. A picture 1 pixel wide at
        // divisor 8 has 2 columns and a scaled padding of 2, so the fallback keeps 1 column.
        const uint64_t cropWidth = outWidth > scaledPadWidth ? outWidth - scaledPadWidth : 1;
        const uint64_t cropHeight = outHeight > scaledPadHeight ? outHeight - scaledPadHeight : 1;
        CmImageCrop crop(0, 0, cropWidth, cropHeight);
        image.Transform(crop);
    }
    // Has to follow the crop, or the display size would include the padding.
    image.SetDisplayWidth(image.GetWidth());
    image.SetDisplayHeight(image.GetHeight());

    CmStandardImageAttributes attributes;
    attributes.m_timeStamp = frame.m_timeStamp;
    attributes.m_keyFrame = true;
    attributes.m_subColorFormat = JFIF;
    attributes.m_pixelAspectFactor1 = m_decoder.GetPixelAspectRatio();
    attributes.m_invalid = read == UIC::JPEG_ERR_BUFF;
    image.SetAttributes(attributes);

    // Set nowhere else, so every earlier return leaves it as result.Reset() did. The surface
    // overload depends on that.
    result.m_pictureProduced = true;
    result.m_frameId = frame.m_frameId;
    result.m_decoderImplementation = ProcessorImplementation;
    return true;
}

void CmVideoDecoderJPEG::Reset()
{
    // Settings and the memory held by m_picture are kept.
    m_decoder.Reset();
}
} // namespace NmMediaProcessing
