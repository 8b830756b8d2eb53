/*
 * Brings the stored pixels into the target orientation and records the new orientation in the
 * attributes. Both orientations are put in normal form first; if their quarter turns differ, Turn
 * transposes the planes and takes in any flips on the way, otherwise FlipsBetween decides between
 * a vertical flip, a horizontal one, both or none. Subsampled pictures with odd sizes are
 * converted first where a chroma sample would otherwise land on the wrong pixels, so the result
 * can have another colour format than the source.
 */
#include "MediaProcessing/Image/NormalizeImageOrientation.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageFlip.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// Works on a copy and leaves the caller's orientation alone. The code below relies on the normal
// form having 0 or 1 quarter turns, with a half turn expressed as a mirror plus a flip.
SmImageOrientation NormalForm(SmImageOrientation orientation)
{
    orientation.Normalize();
    return orientation;
}

// Which flips of the stored pixels bring `from` to `to` when both have the same quarter turns:
// on a quarter-turned picture the stored rows run along the shown columns.
struct SmFlips
{
    bool rows;    // a vertical flip (row order reversed)
    bool columns; // a horizontal mirror (pixel order reversed)
};

// Both arguments must be in normal form with equal quarter turns. For two turned orientations that
// differ only in m_flipped, the result is a mirror of the stored columns and no change of the row
// order.
SmFlips FlipsBetween(const SmImageOrientation& from, const SmImageOrientation& to)
{
    const bool flipDiffers = from.m_flipped != to.m_flipped;
    const bool mirrorDiffers = from.m_mirrored != to.m_mirrored;
    if (from.m_quarterTurns == 0)
        return SmFlips{flipDiffers, mirrorDiffers};
    return SmFlips{mirrorDiffers, flipDiffers};
}

void ConvertInto(color_format_t format, const CmImage& source, CmImage& destination)
{
    CmImageColorFormatConvert(format, source.GetAttributes().m_subColorFormat, 0).Execute(source, destination);
}

bool IsSubsampled(color_format_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar;
}
} // namespace

CmNormalizeImageOrientation::CmNormalizeImageOrientation(const SmImageOrientation& target)
    : m_target(target)
{
}

CmNormalizeImageOrientation::~CmNormalizeImageOrientation() = default;

CmNormalizeImageOrientation* CmNormalizeImageOrientation::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmNormalizeImageOrientation>(new CmNormalizeImageOrientation(*this)));
}

void CmNormalizeImageOrientation::Execute(CmImage& image)
{
    const SmImageOrientation current = NormalForm(image.GetAttributes().m_orientation);
    const SmImageOrientation target = NormalForm(m_target);
    // A quarter turn swaps width and height, so it cannot be done within the existing planes.
    if (current.m_quarterTurns != target.m_quarterTurns)
    {
        CmBaseImageTransformation::Execute(image);
        return;
    }
    const SmFlips flips = FlipsBetween(current, target);
    // If neither flip is due, the image stays untouched, and its orientation attribute keeps the
    // form it came in.
    if (flips.rows && flips.columns)
    {
        const color_format_t format = image.GetColorFormat();
        // In a 4:2:0 row of 5 pixels the chroma samples cover columns 0-1, 2-3 and 4. Mirrored,
        // the lone column comes first and the pairs no longer line up. 4:2:2 has chroma for every
        // row, so its height does not matter.
        const bool fitsTheSamples =
            !IsSubsampled(format) ||
            (image.GetWidth() % 2 == 0 && (format == YCbCr422_Planar || image.GetHeight() % 2 == 0));
        if (!fitsTheSamples)
        {
            CmBaseImageTransformation::Execute(image);
            return;
        }
        CmImageBufferHelpers::FlipPlaneContents(image.Allocator(), ippAxsBoth);
        SmImageOrientation& orientation = image.GetAttributes().m_orientation;
        // The flips were worked out on the normal form, so the attribute takes that form before
        // both are recorded. As both differed, it then equals the target.
        orientation = NormalForm(orientation);
        orientation.Mirror();
        orientation.Flip();
    }
    else if (flips.rows)
        CmImageFlipVertically().Execute(image);
    else if (flips.columns)
        CmImageFlipHorizontally().Execute(image);
}

void CmNormalizeImageOrientation::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    const SmImageOrientation current = NormalForm(source.GetAttributes().m_orientation);
    const SmImageOrientation target = NormalForm(m_target);
    if (current.m_quarterTurns != target.m_quarterTurns)
    {
        // A quarter turn would make columns of the field lines, and the picture could no longer be
        // deinterlaced by rows. The check comes before the destination is touched.
        if (source.GetAttributes().m_interlacing != Progressive)
            throw NmError::CmIntegrityError(QM_LOCATION, "Cannot rotate interlaced images", 1);
        Turn(source, destination);
        return;
    }
    const SmFlips flips = FlipsBetween(current, target);
    if (!flips.rows && !flips.columns)
    {
        destination = source;
        return;
    }
    if (!flips.columns)
    {
        CmImageFlipVertically().Execute(source, destination);
        return;
    }
    if (!flips.rows)
    {
        CmImageFlipHorizontally().Execute(source, destination);
        return;
    }
    // Both ways at once, in a format whose chroma samples mirror onto samples.
    const color_format_t format = source.GetColorFormat();
    // Declared outside the branches because from may point to it until the planes have been
    // flipped.
    CmImage converted;
    const CmImage* from = &source;
    // Odd width is tested first, since 4:4:4 also settles an odd height. With only the height odd,
    // 4:2:2 is enough: it has chroma for every row, and its column pairs still mirror onto each
    // other.
    if (IsSubsampled(format) && source.GetWidth() % 2 == 1)
    {
        ConvertInto(YCbCr444_Planar, source, converted);
        from = &converted;
    }
    else if (format == YCbCr420_Planar && source.GetHeight() % 2 == 1)
    {
        ConvertInto(YCbCr422_Planar, source, converted);
        from = &converted;
    }
    destination.AllocateWithDefaultAlignment(from->GetWidth(), from->GetHeight(), from->GetColorFormat());
    CmImageBufferHelpers::FlipPlaneContents(from->Allocator(), destination.Allocator(), ippAxsBoth);
    destination.CopyAttributes(*from);
    // Replaces the orientation that came with the copied attributes. Starting from current, the
    // mirror and the flip lead to the target.
    SmImageOrientation orientation = current;
    orientation.Mirror();
    orientation.Flip();
    destination.GetAttributes().m_orientation = orientation;
}

// A quarter turn either way, with the flips still due taken up by the direction in which the
// source is read and the destination written.
void CmNormalizeImageOrientation::Turn(const CmImage& source, CmImage& destination) const
{
    const SmImageOrientation target = NormalForm(m_target);
    const bool clockwise = target.m_quarterTurns == 1;
    SmImageOrientation orientation = NormalForm(source.GetAttributes().m_orientation);
    // The quarter turns differ by one: from 0 to 1 the picture turns once clockwise, from 1 to 0
    // three times, which is once the other way.
    orientation.Rotate(clockwise ? 1 : 3);
    // A transposition that reads the source from its bottom row makes that row the left column,
    // which is a clockwise turn. Writing from the bottom up instead gives the turn the other way.
    bool readUpsideDown = clockwise;
    bool writeUpsideDown = !clockwise;
    const SmFlips flips = FlipsBetween(orientation, target);
    if (flips.columns)
    {
        orientation.Mirror();
        // Source rows become output columns, so reversing the reading order mirrors the output. A
        // clockwise turn with this mirror is a plain transposition, with neither side reversed.
        readUpsideDown = !clockwise;
    }
    if (flips.rows)
    {
        orientation.Flip();
        // Source columns become output rows, so a vertical flip reverses the writing order. A
        // clockwise turn with both flips ends up as the anticlockwise one.
        writeUpsideDown = clockwise;
    }
    // Chroma rows read backwards, or written backwards as columns, must each cover two luma
    // rows; 4:2:2 chroma would turn into half height.
    const color_format_t format = source.GetColorFormat();
    CmImage converted;
    const CmImage* from = &source;
    // With 5 rows in 4:2:0 the last chroma row covers row 4 alone. Read from the bottom it would
    // have to cover rows 4 and 3, so the picture goes through 4:4:4.
    if (format == YCbCr422_Planar || (format == YCbCr420_Planar && ((readUpsideDown && source.GetHeight() % 2 == 1) ||
                                                                    (writeUpsideDown && source.GetWidth() % 2 == 1))))
    {
        ConvertInto(YCbCr444_Planar, source, converted);
        from = &converted;
    }
    // Width and height trade places here.
    destination.AllocateWithDefaultAlignment(from->GetHeight(), from->GetWidth(), from->GetColorFormat());
    for (uint64_t i = 0; i < from->Allocator().GetNumberOfPlanes(); ++i)
        CmImageBufferHelpers::Transpose(from->Allocator().GetPlane(i), destination.Allocator().GetWriteablePlane(i),
                                        readUpsideDown, writeUpsideDown);
    destination.CopyAttributes(source);
    CmStandardImageAttributes& attributes = destination.GetAttributes();
    // The pixels are turned as well, so their aspect is inverted: 1.5 becomes about 0.67.
    attributes.m_pixelAspectFactor1 = 1.0 / attributes.m_pixelAspectFactor1;
    attributes.m_orientation = orientation;
}
} // namespace NmMediaProcessing
