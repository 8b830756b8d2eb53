/*
 * Turns an image into a baseline JPEG file held in memory that the encoder keeps between pictures.
 * Encode first brings the picture into a layout the codec reads, then sets source, destination,
 * parameters, comment and density, and last has the header and the data written through the
 * growing output buffer. The caller gets a pointer into that buffer, not a copy, so the next
 * Encode overwrites the bytes. Failures while setting up throw, whereas a failure while writing
 * returns false.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/SimpleJPEGEncoder.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "Platform/Ipp/IppMemory.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NmMediaProcessing
{
namespace
{
// The larger of the two written densities has this value and the smaller one carries the ratio; it
// fits the 16-bit density fields of JFIF.
constexpr double DensityBase = 30000.0;

void ThrowUnless(bool ok, const char* message)
{
    if (!ok)
        throw CmMediaProcessingError(QM_LOCATION, message);
}

// Rounds toward zero after adding a half, as the densities are defined.
int Density(double value)
{
    return static_cast<int>(value + 0.5);
}
} // namespace

// The caller owns the returned object; CmSimpleJPEGEncoderWrapper deletes it in its destructor.
ImSimpleJPEGEncoder* CreateSimpleJPEGEncoder()
{
    return new CmSimpleJPEGEncoder();
}

CmSimpleJPEGEncoder::CmMemoryDataOutputBuffer::~CmMemoryDataOutputBuffer()
{
    // The block comes from ippMalloc in Write, so it has to go back through ippFree and not
    // through delete or free.
    ippFree(m_data);
}

UIC::BaseStream::TStatus CmSimpleJPEGEncoder::CmMemoryDataOutputBuffer::Size(uint64_t& size)
{
    size = m_capacity;
    return StatusOk;
}

UIC::BaseStream::TStatus CmSimpleJPEGEncoder::CmMemoryDataOutputBuffer::Position(uint64_t& position)
{
    position = m_size;
    return StatusOk;
}

// Appends all of `count` bytes or none: on failure `written` is 0, and the stored bytes and the
// capacity stay as they were.
UIC::BaseStream::TStatus CmSimpleJPEGEncoder::CmMemoryDataOutputBuffer::Write(const void* data, uint64_t count,
                                                                              uint64_t& written)
{
    written = 0;
    if (data == nullptr)
        return StatusFail;
    if (m_size + count > m_capacity)
    {
        if (count > Limit || m_size + count > Limit)
            return StatusFail;
        // The first block holds at least 64 KiB. Later growth takes the largest of a quarter,
        // twice the new bytes and 4096: a full 65536 with 1000 more bytes grows by 16384 to 81920.
        // The `2 * count` term guarantees that one step is enough for a large write.
        uint64_t capacity = m_capacity == 0 ? std::max<uint64_t>(count, 65536)
                                            : m_capacity + std::max({m_capacity / 4, 2 * count, uint64_t{4096}});
        // Rounds up to a multiple of 16, so a first write of 70001 bytes gets 70016.
        capacity = (capacity + 15) / 16 * 16;
        // The growth step may overshoot the limit for a file that fits below it: such a file
        // gets exactly the limit instead of failing.
        capacity = std::min(capacity, Limit);
        // The capacity is at most 16777216 here, so the cast to int loses nothing.
        auto* grown = static_cast<uint8_t*>(ippMalloc(static_cast<int>(capacity)));
        if (grown == nullptr)
            return StatusFail;
        if (m_size != 0)
            std::memcpy(grown, m_data, m_size);
        // The old block is given up only after its bytes are copied, so a failed allocation above
        // leaves it usable. Pointers taken from Data() before this point become invalid.
        ippFree(m_data);
        m_data = grown;
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, data, count);
    m_size += count;
    written = count;
    return StatusOk;
}

// The output is append-only: the position moves forward in Write and returns to the start in
// Rewind.
UIC::BaseStream::TStatus CmSimpleJPEGEncoder::CmMemoryDataOutputBuffer::Seek(int64_t, int)
{
    return StatusFail;
}

namespace
{
// Lets an image keep its planes past its scope only where they are its own.
struct SmOwnPlanesOnly
{
    CmImage* image = nullptr;

    // Runs on every way out of Encode once the guard exists, exceptions included, so shared planes
    // stay alive until the codec has read them. With `image` still null, as on the packed path, it
    // does nothing.
    ~SmOwnPlanesOnly()
    {
        if (image == nullptr || !image->IsValid())
            return;
        const ImImageMemoryAllocation& planes = image->Allocator();
        for (uint64_t i = 0; i < planes.GetNumberOfPlanes(); ++i)
            if (planes.IsSharedPlane(i))
            {
                // One shared plane is enough to drop the whole picture; the next conversion then
                // starts without kept planes.
                image->Clear();
                return;
            }
    }
};
} // namespace

bool CmSimpleJPEGEncoder::Encode(const CmImage& image, uint64_t quality, uint8_t*& data, uint64_t& size,
                                 bool writeAspect)
{
    // Cleared before the checks, so the caller holds null and 0 even when the quality check
    // throws.
    data = nullptr;
    size = 0;
    m_output.Rewind();
    if (quality > 100)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid value of encoding quality level (> max.)!", 2);
    if (!image.IsValid())
        return false;

    SmOwnPlanesOnly keep;
    CmImage source;
    const color_format_t format = image.GetColorFormat();
    const bool gray = format == Gray;
    UIC::JERRCODE status = UIC::JPEG_OK;
    if (gray || format == YCbCr420_Planar || format == YCbCr422_Planar || format == YCbCr444_Planar)
    {
        // 4:2:2 and 4:4:4 pictures are reduced to 4:2:0 here, and the JFIF subformat asks for
        // full-range values.
        CmImageColorFormatConvert convert(gray ? Gray : YCbCr420_Planar, JFIF, 0);
        image.TransformInto(convert, m_planar);
        // Planes shared with the caller's picture are not kept past this call.
        keep.image = &m_planar;
        const uint8_t* planes[4] = {};
        int pitches[4] = {};
        const uint64_t planeCount = m_planar.Allocator().GetNumberOfPlanes();
        for (uint64_t i = 0; i < planeCount; ++i)
        {
            planes[i] = m_planar.Allocator().GetPlane(i).GetData();
            pitches[i] = static_cast<int>(m_planar.Allocator().GetPlane(i).GetRowStride());
        }
        status = m_encoder.SetSource(
            planes, pitches, {static_cast<int>(m_planar.GetWidth()), static_cast<int>(m_planar.GetHeight())},
            static_cast<int>(planeCount), gray ? UIC::JC_GRAY : UIC::JC_YCBCR, gray ? UIC::JS_444 : UIC::JS_420, 8);
    }
    else
    {
        // The four-byte layouts go to the encoder as they are: its reading drops the fourth byte
        // as a conversion to BGR24 would, without the copy.
        const bool packed = format == RGB24 || format == BGR24 || format == RGB32 || format == BGR32 ||
                            format == RGBA || format == BGRA;
        if (packed)
            source = image;
        else
        {
            CmImageColorFormatConvert convert(BGR24, 0);
            image.TransformInto(convert, source);
        }
        // Read from `source` and not from `image`, because a converted picture is BGR24 by now.
        const color_format_t sourceFormat = source.GetColorFormat();
        const bool four = sourceFormat != RGB24 && sourceFormat != BGR24;
        const bool redFirst = sourceFormat == RGB24 || sourceFormat == RGB32 || sourceFormat == RGBA;
        // The 32-bit formats share the codes of the alpha formats: BGR32 has four bytes and blue
        // first, so it is passed as JC_BGRA with 4 channels.
        const UIC::JCOLOR color =
            four ? (redFirst ? UIC::JC_RGBA : UIC::JC_BGRA) : (redFirst ? UIC::JC_RGB : UIC::JC_BGR);
        const auto& plane = source.Allocator().GetPlane(0);
        status = m_encoder.SetSource(plane.GetData(), static_cast<int>(plane.GetRowStride()),
                                     {static_cast<int>(source.GetWidth()), static_cast<int>(source.GetHeight())},
                                     four ? 4 : 3, color, UIC::JS_444, 8);
    }
    ThrowUnless(status == UIC::JPEG_OK, "Setting JPEG encoder source image failed!");
    ThrowUnless(m_encoder.SetDestination(&m_output) == UIC::JPEG_OK, "Setting JPEG encoder destination buffer failed!");
    // Quality 0 is accepted from the caller but encoded as 1.
    const int level = quality == 0 ? 1 : static_cast<int>(quality);
    ThrowUnless(m_encoder.SetParams(UIC::JPEG_BASELINE, gray ? UIC::JC_GRAY : UIC::JC_YCBCR,
                                    gray ? UIC::JS_444 : UIC::JS_420, 0, 0, level, 0) == UIC::JPEG_OK,
                "Setting JPEG encoder parameters failed!");
    ThrowUnless(m_encoder.SetComment(2, "HV") == UIC::JPEG_OK, "Setting JPEG encoder comment field failed!");

    int xDensity = 1;
    int yDensity = 1;
    if (writeAspect)
    {
        double aspect = image.GetAttributes().m_pixelAspectFactor1;
        // A factor that is no positive number has no ratio to write (and would make an
        // undefined density).
        if (!(aspect > 0.0) || !std::isfinite(aspect))
            aspect = 1.0;
        // The larger density is pinned to 30000 so that neither exceeds it. An aspect of 0.75
        // gives 22500 by 30000, and 4/3 gives 30000 by 22500. The lower bound of 1 matters for
        // extreme ratios: 0.000001 would otherwise round to a density of 0.
        if (aspect <= 1.0)
        {
            xDensity = std::max(1, Density(aspect * DensityBase));
            yDensity = static_cast<int>(DensityBase);
        }
        else
        {
            xDensity = static_cast<int>(DensityBase);
            yDensity = std::max(1, Density(DensityBase / aspect));
        }
    }
    m_encoder.SetJFIFApp0Resolution(UIC::JRU_NONE, xDensity, yDensity);

    if (m_encoder.WriteHeader() != UIC::JPEG_OK || m_encoder.WriteData() != UIC::JPEG_OK)
    {
        // Drops the partial file but keeps the memory for the next picture.
        m_output.Rewind();
        return false;
    }
    if (m_output.Data() == nullptr || m_output.Written() == 0)
        return false;
    data = m_output.Data();
    size = m_output.Written();
    return true;
}

void CmSimpleJPEGEncoder::Reset()
{
    // Only the write position goes back to 0; the output memory and the kept planes in m_planar
    // remain.
    m_output.Rewind();
    m_encoder.Reset();
}
} // namespace NmMediaProcessing
