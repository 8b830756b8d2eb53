/*
 * Replaces the allocator behind a picture with one that covers just the rectangle. Both Execute
 * overloads first let a whole-picture request through, then send odd chroma origins through a
 * 4:4:4 conversion, and then cut by sharing, narrowing or copying, depending on the allocator
 * type. Attributes are put back after the new allocator is attached, and the display size is
 * clipped last. The constructor checks the size range; whether the rectangle fits is found out by
 * the allocator's Crop.
 */
#include "MediaProcessing/Image/ImageCrop.h"

#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <memory>

namespace NmMediaProcessing
{
namespace
{
// A deep copy of the region, through a view of caller memory that is cut first.
std::unique_ptr<ImImageMemoryAllocation> CopyRegion(const CmImage& image, uint64_t left, uint64_t top, uint64_t width,
                                                    uint64_t height)
{
    // The view only reads the planes.
    CmStaticImageAllocator view(const_cast<ImImageMemoryAllocation&>(image.Allocator()));
    view.Allocate(image.GetWidth(), image.GetHeight(), image.GetColorFormat(), 0);
    view.Crop(left, top, width, height);
    auto copy = std::make_unique<CmReferenceCountingImageAllocator>();
    // Copying after the cut limits the work to the rectangle and leaves a result that no longer
    // depends on the caller's memory.
    copy->CopyFrom(view);
    return copy;
}

// The region over the same pixel buffers.
std::unique_ptr<ImImageMemoryAllocation> ShareRegion(const CmReferenceCountingImageAllocator& allocator, uint64_t left,
                                                     uint64_t top, uint64_t width, uint64_t height)
{
    auto shared = std::make_unique<CmReferenceCountingImageAllocator>();
    // The crop below narrows this second allocator, so the source keeps its full size, also when
    // Crop throws.
    shared->CopyFrom(allocator);
    shared->Crop(left, top, width, height);
    return shared;
}
} // namespace

CmImageCrop::CmImageCrop(uint64_t left, uint64_t top, uint64_t width, uint64_t height)
    : m_left(left)
    , m_top(top)
    , m_width(width)
    , m_height(height)
{
    // A negative argument wraps to a huge unsigned value and is refused by the upper bound.
    if (width < 1 || width > 32767)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cropping area width out of range", 2);
    if (height < 1 || height > 32767)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cropping area height out of range", 2);
}

CmImageCrop::~CmImageCrop() = default;

CmImageCrop* CmImageCrop::Clone() const
{
    // The copy constructor is private, which rules out make_unique here. The caller owns the
    // returned pointer.
    return ReleaseClone(std::unique_ptr<CmImageCrop>(new CmImageCrop(*this)));
}

bool CmImageCrop::IsWhole(const CmImage& image) const
{
    return m_left == 0 && m_top == 0 && m_width == image.GetWidth() && m_height == image.GetHeight();
}

bool CmImageCrop::NeedsFullChroma(const CmImage& image) const
{
    // With left 3, the first 4:2:0 chroma column would be 1.5. 4:2:2 has chroma on each row, so
    // its top edge may be odd.
    const color_format_t format = image.GetColorFormat();
    return (format == YCbCr422_Planar && m_left % 2 == 1) ||
           (format == YCbCr420_Planar && (m_left % 2 == 1 || m_top % 2 == 1));
}

void CmImageCrop::ClipDisplaySize(CmImage& image) const
{
    if (image.GetDisplayWidth() > m_width)
        image.SetDisplayWidth(m_width);
    if (image.GetDisplayHeight() > m_height)
        image.SetDisplayHeight(m_height);
}

void CmImageCrop::Execute(CmImage& image)
{
    if (IsWhole(image))
        return;
    if (NeedsFullChroma(image))
    {
        // The image is assigned after the conversion and cut have succeeded, so a throw leaves it
        // as it was.
        CmImage result;
        Execute(image, result);
        image = result;
        return;
    }
    CmImage saved;
    saved.CopyAttributes(image);
    std::unique_ptr<ImImageMemoryAllocation> cropped;
    if (const auto* counting = dynamic_cast<const CmReferenceCountingImageAllocator*>(&image.Allocator()))
        cropped = ShareRegion(*counting, m_left, m_top, m_width, m_height);
    else if (dynamic_cast<const CmStaticImageAllocator*>(&image.Allocator()) != nullptr)
    {
        // Caller memory stays where it is: the allocator itself is narrowed.
        cropped = image.DetachAllocator();
        // The image is without its allocator from the detach until one is attached again, hence
        // the catch. The other two branches build a separate allocator and leave the image alone
        // if they throw.
        try
        {
            cropped->Crop(m_left, m_top, m_width, m_height);
        }
        catch (...)
        {
            // Its crop changed nothing; the image gets it back as it was.
            image.AttachAllocator(std::move(cropped));
            image.CopyAttributes(saved);
            throw;
        }
    }
    else
        cropped = CopyRegion(image, m_left, m_top, m_width, m_height);
    image.AttachAllocator(std::move(cropped));
    image.CopyAttributes(saved);
    // Has to follow CopyAttributes, which brings back the display size from before the cut.
    ClipDisplaySize(image);
}

void CmImageCrop::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    if (IsWhole(source))
    {
        destination = source;
        return;
    }
    if (NeedsFullChroma(source))
    {
        CmImageColorFormatConvert(YCbCr444_Planar, source.GetAttributes().m_subColorFormat, 0)
            .Execute(source, destination);
        // The destination is 4:4:4 by now, so this call goes straight to the cut and cannot
        // convert again.
        Execute(destination);
        return;
    }
    // The source is const, so its allocator cannot be taken over and narrowed; caller memory is
    // copied instead.
    std::unique_ptr<ImImageMemoryAllocation> cropped;
    if (const auto* counting = dynamic_cast<const CmReferenceCountingImageAllocator*>(&source.Allocator()))
        cropped = ShareRegion(*counting, m_left, m_top, m_width, m_height);
    else
        cropped = CopyRegion(source, m_left, m_top, m_width, m_height);
    destination.AttachAllocator(std::move(cropped));
    destination.CopyAttributes(source);
    ClipDisplaySize(destination);
}
} // namespace NmMediaProcessing
