/*
 * Binds an image's memory and attributes to a picture of the codec kit. For an image with planes
 * the constructor describes it, loads its attributes and runs Alloc; for an empty one the kit
 * calls Init and then Alloc later. The destructor carries the attributes back. The kit holds raw
 * plane pointers, so a step that replaces or unshares the image's memory has to set them again, as
 * Alloc and AdoptPlanes do. Overrides called by the kit report failures as statuses, while the
 * set-up steps throw.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCVideoDataWrapper.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Image/PlaneLayout.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCError.h"
#include "Primitives/Common/Location.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
// The kit takes the pixel aspect as two integers. The smaller term is fixed at this scale and the
// larger one is rounded, so the ratio is off by at most one part in 100000.
constexpr double AspectScale = 50000.0;

// Layouts without a case, such as two separate fields, become PictureFrame. UpdateAttributes then
// writes them back as Progressive unless the kit has set another structure.
UMC::PictureStructure ToPictureStructure(interlacing_t interlacing)
{
    switch (interlacing)
    {
    case TwoFieldsInterleavedTopFirst: return UMC::PictureTopFieldFirst;
    case TwoFieldsInterleavedBottomFirst: return UMC::PictureBottomFieldFirst;
    case TopFieldOnly: return UMC::PictureTopField;
    case BottomFieldOnly: return UMC::PictureBottomField;
    default: return UMC::PictureFrame;
    }
}

// Round half up onto the kit's scale; 0 when the value has no u32 form (0, negative, infinite,
// not a number), which the caller refuses.
uint32_t AspectTerm(double value)
{
    const double rounded = std::trunc(value + 0.5);
    // The negated comparison also catches not-a-number, for which every ordered comparison is
    // false. The range has to be tested before the cast, because converting a double that does not
    // fit is undefined.
    if (!(rounded >= 1.0) || rounded > static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return 0;
    return static_cast<uint32_t>(rounded);
}
} // namespace

// On false kitFormat keeps the caller's value. The formats with alpha share a kit format with
// those without, so RGBA comes back from ConvertFromKitColorFormat as RGB32.
bool ConvertToKitColorFormat(uint32_t imageFormat, UMC::ColorFormat& kitFormat)
{
    switch (imageFormat)
    {
    case Gray: kitFormat = UMC::GRAY; return true;
    case RGB24: kitFormat = UMC::RGB24; return true;
    case BGR24: kitFormat = UMC::BGR24; return true;
    case RGB32:
    case RGBA: kitFormat = UMC::RGB32; return true;
    case BGR32:
    case BGRA: kitFormat = UMC::BGR32; return true;
    case YCbCr420_Planar: kitFormat = UMC::YUV420; return true;
    case YCbCr422_Planar: kitFormat = UMC::YUV422; return true;
    case YCbCr444_Planar: kitFormat = UMC::YUV444; return true;
    default: return false;
    }
}

bool ConvertFromKitColorFormat(UMC::ColorFormat kitFormat, color_format_t& imageFormat)
{
    switch (kitFormat)
    {
    case UMC::GRAY: imageFormat = Gray; return true;
    case UMC::RGB24: imageFormat = RGB24; return true;
    case UMC::BGR24: imageFormat = BGR24; return true;
    case UMC::RGB32: imageFormat = RGB32; return true;
    case UMC::BGR32: imageFormat = BGR32; return true;
    case UMC::YUV420: imageFormat = YCbCr420_Planar; return true;
    case UMC::YUV422: imageFormat = YCbCr422_Planar; return true;
    case UMC::YUV444: imageFormat = YCbCr444_Planar; return true;
    default: return false;
    }
}

bool IsSupportedImage(const CmImage& image)
{
    const color_format_t format = image.GetColorFormat();
    // Relies on the order of the enumeration: the formats the kit can take are numbered up to
    // BGRA.
    if (format > BGRA)
        return false;
    // 4:2:0 halves the chroma in both directions, 4:2:2 only across. So 640x481 passes as 4:2:2
    // and fails as 4:2:0.
    if (format == YCbCr420_Planar)
        return image.GetWidth() % 2 == 0 && image.GetHeight() % 2 == 0;
    if (format == YCbCr422_Planar)
        return image.GetWidth() % 2 == 0;
    return true;
}

CmUMCVideoDataWrapper::CmUMCVideoDataWrapper(CmImage& image)
    : m_image(&image)
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    // An empty image returns below before SetAttributes, yet the destructor still writes a time
    // back, so the start time needs a value now.
    MediaData::SetTime(0.0, 0.0);
    const uint64_t alignment = image.GetAlignment();
    // Has to precede Alloc, which compares this alignment with the image's and hands it to
    // Allocate.
    ThrowStatus(SetAlignment(alignment < 65536 ? static_cast<uint32_t>(alignment) : 0));
    if (!image.IsValid())
        return;
    // Alloc needs the size and format that SetImage describes. If one of these steps throws, the
    // destructor does not run and no attributes are written back.
    SetImage();
    SetAttributes();
    ThrowStatus(Alloc());
}

CmUMCVideoDataWrapper::~CmUMCVideoDataWrapper()
{
    try
    {
        // Throws for a picture structure it does not know. Destructors are noexcept by default, so
        // an exception leaving this one would end the program.
        UpdateAttributes();
    }
    catch (const std::exception&)
    {
        // The picture stays as the kit left it; nothing can be reported from here.
    }
}

UMC::Status CmUMCVideoDataWrapper::SetDataSize(size_t size)
{
    // The status is dropped on purpose: the planes belong to the image, so the base may find no
    // buffer to check the size against.
    VideoData::SetDataSize(size);
    m_dataSize = size;
    return UMC::StsOk;
}

UMC::Status CmUMCVideoDataWrapper::SetTime(double start, double end)
{
    // One negative value resets both: (-1, 5) becomes (0, 0), and UpdateAttributes then writes a
    // time stamp of 0.
    if (start < 0.0 || end < 0.0)
        start = end = 0.0;
    return VideoData::SetTime(start, end);
}

UMC::Status CmUMCVideoDataWrapper::Init(uint32_t width, uint32_t height, UMC::ColorFormat format, uint32_t bitDepth)
{
    // Refused before the base is called, so the earlier description stays in force.
    if (bitDepth != 0 && bitDepth != 8)
        return UMC::StsInvalidStream;
    return VideoData::Init(width, height, format, bitDepth);
}

UMC::Status CmUMCVideoDataWrapper::Alloc()
{
    color_format_t format = NoColorFormat;
    if (GetWidth() == 0 || GetHeight() == 0 || !ConvertFromKitColorFormat(GetColorFormat(), format))
        return UMC::StsInvalidStream;
    try
    {
        // A match keeps the memory and its contents, so a repeated Alloc does not lose the
        // picture. IsValid comes first, so an empty image is not asked for its allocator. A 64x48
        // 4:2:0 image described anew as 32x16 BGR32 fails the test and is allocated again.
        const bool same = m_image->IsValid() && m_image->GetWidth() == GetWidth() &&
                          m_image->GetHeight() == GetHeight() &&
                          m_image->Allocator().GetNumberOfPlanes() == static_cast<uint64_t>(GetNumPlanes()) &&
                          m_image->GetColorFormat() == format && m_image->GetAlignment() == GetAlignment();
        if (!same)
            m_image->Allocate(GetWidth(), GetHeight(), format, GetAlignment());
        // Needed for a kept image too: if it has come to share its memory, asking for writeable
        // planes can move them.
        if (BindImagePlanes() != UMC::StsOk)
            return UMC::StsInvalidStream;
    }
    catch (const std::bad_alloc&)
    {
        // The kit expects a status from Alloc, not an exception. In the constructor ThrowStatus
        // turns this one back into std::bad_alloc.
        return UMC::StsAllocation;
    }
    catch (const NmError::CmError&)
    {
        return UMC::StsInvalidStream;
    }
    return UMC::StsOk;
}

void CmUMCVideoDataWrapper::SetImage()
{
    const color_format_t format = m_image->GetColorFormat();
    const uint64_t width = m_image->GetWidth();
    const uint64_t height = m_image->GetHeight();
    // The size rules of IsSupportedImage, tested apart from the format so that a bad size has its
    // own error code, 3 instead of 2.
    if ((format == YCbCr420_Planar && (width % 2 != 0 || height % 2 != 0)) ||
        (format == YCbCr422_Planar && width % 2 != 0))
        throw NmError::CmIntegrityError(
            QM_LOCATION, "The combination of image format and dimensions is not supported for UMC operations", 3);
    UMC::ColorFormat kitFormat = UMC::NoColorFormat;
    if (format > BGRA || !ConvertToKitColorFormat(format, kitFormat))
        throw NmError::CmIntegrityError(QM_LOCATION, "Image format not supported for UMC operations", 2);
    ThrowStatus(Init(static_cast<uint32_t>(width), static_cast<uint32_t>(height), kitFormat, 0));
    ThrowStatus(BindImagePlanes());
}

void CmUMCVideoDataWrapper::SetAttributes()
{
    const CmStandardImageAttributes& attributes = m_image->GetAttributes();
    SetPictureStructure(ToPictureStructure(attributes.m_interlacing));
    const double aspect = attributes.m_pixelAspectFactor1;
    // An aspect of 4/3 gives 66667:50000 and 0.75 gives 50000:66667. An aspect of 0 divides to
    // infinity and -1 gives -50000; AspectTerm returns 0 for both, which is refused below.
    const uint32_t x = aspect > 1.0 ? AspectTerm(aspect * AspectScale) : static_cast<uint32_t>(AspectScale);
    const uint32_t y = aspect > 1.0 ? static_cast<uint32_t>(AspectScale) : AspectTerm(AspectScale / aspect);
    if (x == 0 || y == 0)
        throw CmUMCError(QM_LOCATION, UMC::StsInvalidParams);
    SetAspectRatio(x, y);
    const int64_t milliseconds = attributes.m_timeStamp.GetMilliseconds();
    // Thrown here because the kit's time cannot carry it: the SetTime override would turn a
    // negative start into 0.
    if (milliseconds < 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Timestamp epoch not supported for UMC operations", 1);
    // The kit counts in seconds, so 1001 ms becomes 1.001.
    VideoData::SetTime(static_cast<double>(milliseconds) / 1000.0, 0.0);
    SetCorrupted(attributes.m_invalid ? 1 : 0);
}

void CmUMCVideoDataWrapper::UpdateAttributes()
{
    CmStandardImageAttributes& attributes = m_image->GetAttributes();
    uint32_t x = 1;
    uint32_t y = 1;
    GetAspectRatio(x, y);
    attributes.m_pixelAspectFactor1 = static_cast<double>(x) / static_cast<double>(y);
    attributes.m_pixelAspectFactor2 = attributes.m_pixelAspectFactor1;
    switch (GetPictureStructure())
    {
    case UMC::PictureFrame: attributes.m_interlacing = Progressive; break;
    case UMC::PictureTopField: attributes.m_interlacing = TopFieldOnly; break;
    case UMC::PictureBottomField: attributes.m_interlacing = BottomFieldOnly; break;
    case UMC::PictureTopFieldFirst: attributes.m_interlacing = TwoFieldsInterleavedTopFirst; break;
    case UMC::PictureBottomFieldFirst: attributes.m_interlacing = TwoFieldsInterleavedBottomFirst; break;
    // The aspect factors are already written at this point; time, flags and display size keep
    // their old values.
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Interlacing format not supported for UMC operations", 1);
    }
    // To the nearest millisecond: flooring a product of milliseconds / 1000 and 1000 can fall one
    // short (1.001 s gives 1000.99... ms).
    attributes.m_timeStamp = NmTimeStamp::CmTimeStamp(static_cast<int64_t>(std::llround(GetStartTime() * 1000.0)));
    attributes.m_invalid = GetCorrupted() != 0;
    attributes.m_keyFrame = GetFrameType() == UMC::IPicture;
    // Replaces whatever display size the image had with the full picture size.
    m_image->SetDisplayWidth(GetWidth());
    m_image->SetDisplayHeight(GetHeight());
}

bool CmUMCVideoDataWrapper::AdoptPlanes(const UMC::VideoData& picture, color_format_t format)
{
    UMC::ColorFormat kitFormat = UMC::NoColorFormat;
    // The refusals, here and below, come before the image is touched; that is how false leaves it
    // unchanged.
    if (!m_image->HasCountedMemory() || picture.GetPlaneOwner() == nullptr ||
        !ConvertToKitColorFormat(format, kitFormat))
        return false;
    const SmPlaneLayouts layouts = GetPlaneLayouts(format, picture.GetWidth(), picture.GetHeight());
    // The picture may have more planes than the format needs; only the first m_count are taken.
    if (layouts.m_count == 0 || layouts.m_count > static_cast<uint32_t>(picture.GetNumPlanes()))
        return false;
    std::vector<CmReferenceCountingImageAllocator::SmForeignPlane> planes;
    for (uint32_t i = 0; i < layouts.m_count; ++i)
    {
        const int plane = static_cast<int>(i);
        planes.push_back(
            {picture.GetPlanePointer(plane), picture.GetPlanePitch(plane), picture.GetPlaneReadable(plane)});
    }
    // Built aside and attached only once it has accepted the planes, so a refusal just discards
    // it.
    auto allocator = std::make_unique<CmReferenceCountingImageAllocator>();
    if (!allocator->AdoptForeignPlanes(picture.GetWidth(), picture.GetHeight(), format, planes,
                                       picture.GetPlaneOwner()))
        return false;
    // As a new allocation would: sizes, attributes and extension start afresh.
    m_image->AttachAllocator(std::move(allocator));
    // Described, not allocated: the kit reads the shared planes and writes nothing to them.
    ThrowStatus(VideoData::Init(picture.GetWidth(), picture.GetHeight(), kitFormat, 8));
    // The const view leaves the planes shared. BindImagePlanes would ask for writeable ones and so
    // bring about the copy that adoption avoids.
    const ImImageMemoryAllocation& adopted = std::as_const(*m_image).Allocator();
    for (uint32_t i = 0; i < layouts.m_count; ++i)
    {
        const int plane = static_cast<int>(i);
        ThrowStatus(SetPlanePitch(plane, adopted.GetPlane(i).GetRowStride()));
        // The cast only satisfies the setter's parameter type; writing through this pointer would
        // change memory the picture's owner shares.
        ThrowStatus(SetPlanePointer(plane, const_cast<uint8_t*>(adopted.GetPlane(i).GetData())));
    }
    return true;
}

UMC::Status CmUMCVideoDataWrapper::BindImagePlanes()
{
    if (!m_image->IsValid())
        return UMC::StsFailed;
    ImImageMemoryAllocation& allocator = m_image->Allocator();
    for (uint64_t i = 0; i < allocator.GetNumberOfPlanes(); ++i)
    {
        // The writeable view first: it may give the image private memory with other pitches.
        uint8_t* data = allocator.GetWriteablePlane(i).GetData();
        const int plane = static_cast<int>(i);
        if (const UMC::Status status = SetPlanePitch(plane, allocator.GetPlane(i).GetRowStride()); status != 0)
            return status;
        // A refusal midway leaves the earlier planes bound; Alloc reports it as StsInvalidStream.
        if (const UMC::Status status = SetPlanePointer(plane, data); status != 0)
            return status;
    }
    return UMC::StsOk;
}
} // namespace NmMediaProcessing
