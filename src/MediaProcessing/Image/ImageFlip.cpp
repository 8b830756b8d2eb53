/*
 * Flips pictures upside down or left to right with one shared body, steered by an SmFlip. The
 * in-place form flips directly, or hands over to the base class when the format must change first.
 * The two-image form flips while copying, or converts into the destination and then flips that in
 * place. One conversion is enough, since the format it yields asks for no other.
 */
#include "MediaProcessing/Image/ImageFlip.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

namespace NmMediaProcessing
{
namespace
{
// What sets one flip apart from the other.
struct SmFlip
{
    int axis;
    void (SmImageOrientation::*record)();
    // The format a picture is flipped in, when its own cannot be flipped sample by sample.
    color_format_t (*convertTo)(const CmImage& image);
};

color_format_t ForVerticalFlip(const CmImage& image)
{
    // At height 23 the 12th chroma row covers luma row 22 alone; turned over, it would cover rows
    // 0 and 1.
    return image.GetColorFormat() == YCbCr420_Planar && image.GetHeight() % 2 == 1 ? YCbCr422_Planar : NoColorFormat;
}

color_format_t ForHorizontalFlip(const CmImage& image)
{
    const color_format_t format = image.GetColorFormat();
    // Only the width counts, as rows stay where they are: at width 37 the 19th chroma column
    // covers column 36 alone.
    return (format == YCbCr420_Planar || format == YCbCr422_Planar) && image.GetWidth() % 2 == 1 ? YCbCr444_Planar
                                                                                                 : NoColorFormat;
}

// Rows trade places across the horizontal axis, so the axis bears the opposite name of the flip.
const SmFlip kVertical{ippAxsHorizontal, &SmImageOrientation::Flip, ForVerticalFlip};
const SmFlip kHorizontal{ippAxsVertical, &SmImageOrientation::Mirror, ForHorizontalFlip};

// False when the image needs the source-to-destination form.
bool FlipInPlace(const SmFlip& flip, CmImage& image)
{
    if (flip.convertTo(image) != NoColorFormat)
        return false;
    CmImageBufferHelpers::FlipPlaneContents(image.Allocator(), flip.axis);
    (image.GetAttributes().m_orientation.*flip.record)();
    return true;
}

// False when the destination, converted, still needs the in-place flip.
bool FlipInto(const SmFlip& flip, const CmImage& source, CmImage& destination)
{
    if (const color_format_t format = flip.convertTo(source); format != NoColorFormat)
    {
        // The orientation change is left to the in-place flip that follows, so it is recorded
        // once.
        CmImageColorFormatConvert(format, source.GetAttributes().m_subColorFormat, 0).Execute(source, destination);
        return false;
    }
    destination.AllocateWithDefaultAlignment(source.GetWidth(), source.GetHeight(), source.GetColorFormat());
    CmImageBufferHelpers::FlipPlaneContents(source.Allocator(), destination.Allocator(), flip.axis);
    // Must precede the record below, or the source's orientation would overwrite the change.
    destination.CopyAttributes(source);
    (destination.GetAttributes().m_orientation.*flip.record)();
    return true;
}
} // namespace

CmImageFlipVertically::~CmImageFlipVertically() = default;

CmImageFlipVertically* CmImageFlipVertically::Clone() const
{
    // The copy constructor is private, so std::make_unique could not call it.
    return ReleaseClone(std::unique_ptr<CmImageFlipVertically>(new CmImageFlipVertically(*this)));
}

void CmImageFlipVertically::Execute(CmImage& image)
{
    if (!FlipInPlace(kVertical, image))
        CmBaseImageTransformation::Execute(image);
}

void CmImageFlipVertically::Execute(const CmImage& source, CmImage& destination)
{
    // One object on both sides goes the in-place way, as FlipInto would allocate the destination
    // while still needing the source.
    if (&source == &destination)
        Execute(destination);
    else if (!FlipInto(kVertical, source, destination))
        Execute(destination);
}

CmImageFlipHorizontally::~CmImageFlipHorizontally() = default;

CmImageFlipHorizontally* CmImageFlipHorizontally::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmImageFlipHorizontally>(new CmImageFlipHorizontally(*this)));
}

void CmImageFlipHorizontally::Execute(CmImage& image)
{
    if (!FlipInPlace(kHorizontal, image))
        CmBaseImageTransformation::Execute(image);
}

void CmImageFlipHorizontally::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
        Execute(destination);
    else if (!FlipInto(kHorizontal, source, destination))
        Execute(destination);
}
} // namespace NmMediaProcessing
