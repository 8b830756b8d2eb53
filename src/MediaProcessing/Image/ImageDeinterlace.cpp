/*
 * Makes a progressive picture out of an interlaced one, choosing the work by its m_interlacing
 * attribute. Interleaved fields already lie on their rows and need a new label, after a conversion
 * to 4:2:2 if they are 4:2:0. Separate fields are woven into a new frame by Weave, and a single
 * field is either stretched or given another pixel aspect. Both Execute overloads follow the same
 * cases, and the label is changed after the pixel work.
 */
#include "MediaProcessing/Image/ImageDeinterlace.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// In 4:2:0 two neighbouring rows share chroma, though in a woven frame they belong to different
// fields. 4:2:2 gives each row its own. Source and destination may be the same image.
void ConvertTo422(const CmImage& source, CmImage& destination)
{
    CmImageColorFormatConvert(YCbCr422_Planar, source.GetAttributes().m_subColorFormat, 0).Execute(source, destination);
}

CmImageResize DoubleHeight(const CmImage& image)
{
    return CmImageResize(image.GetWidth(), 2 * image.GetHeight(), true, true);
}
} // namespace

CmImageDeinterlace::CmImageDeinterlace(bool fieldScalingByAspect)
    : m_fieldScalingByAspect(fieldScalingByAspect)
{
}

CmImageDeinterlace::~CmImageDeinterlace() = default;

CmImageDeinterlace* CmImageDeinterlace::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmImageDeinterlace>(new CmImageDeinterlace(*this)));
}

void CmImageDeinterlace::Execute(CmImage& image)
{
    switch (image.GetAttributes().m_interlacing)
    {
    case Progressive: return;
    case TwoFieldsInterleavedTopFirst:
    case TwoFieldsInterleavedBottomFirst:
        if (image.GetColorFormat() == YCbCr420_Planar)
            ConvertTo422(image, image);
        break;
    case TwoFieldsSeparateTopFirst:
    // Weave fills one picture while reading another, so this case goes to the base class. It
    // returns at once and skips the assignment at the end.
    case TwoFieldsSeparateBottomFirst: CmBaseImageTransformation::Execute(image); return;
    case TopFieldOnly:
    case BottomFieldOnly:
        // Either the shape or the pixels change: a factor of 1.0 becomes 0.5 with the rows kept,
        // or 240 rows are scaled to 480.
        if (m_fieldScalingByAspect)
            image.GetAttributes().m_pixelAspectFactor1 *= 0.5;
        else
            DoubleHeight(image).Execute(image);
        break;
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Unknown interlacing format", 1);
    }
    // Set last, so the steps above still see the original field layout.
    image.GetAttributes().m_interlacing = Progressive;
}

void CmImageDeinterlace::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    switch (source.GetAttributes().m_interlacing)
    {
    case Progressive: destination = source; return;
    case TwoFieldsInterleavedTopFirst:
    case TwoFieldsInterleavedBottomFirst:
        if (source.GetColorFormat() == YCbCr420_Planar)
            ConvertTo422(source, destination);
        else
            destination = source;
        break;
    case TwoFieldsSeparateTopFirst:
    // Weave ends by copying the source's attributes, including the separate-field label; the
    // assignment after the switch replaces it.
    case TwoFieldsSeparateBottomFirst: Weave(source, destination); break;
    case TopFieldOnly:
    case BottomFieldOnly:
        if (m_fieldScalingByAspect)
        {
            destination = source;
            destination.GetAttributes().m_pixelAspectFactor1 *= 0.5;
        }
        else
            DoubleHeight(source).Execute(source, destination);
        break;
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Unknown interlacing format", 1);
    }
    destination.GetAttributes().m_interlacing = Progressive;
}

// Each field is copied whole onto its rows of the frame: the top field's on the even rows (the
// odd rows of a picture stored upside down).
void CmImageDeinterlace::Weave(const CmImage& source, CmImage& destination)
{
    // A single row cannot be split into two fields.
    if (source.GetHeight() == 1)
    {
        destination = source;
        return;
    }
    if (source.GetColorFormat() == YCbCr420_Planar)
    {
        // The inner call reads field order and orientation from the converted picture, and goes no
        // deeper because that is 4:2:2.
        CmImage converted;
        ConvertTo422(source, converted);
        Weave(converted, destination);
        return;
    }
    const CmStandardImageAttributes& attributes = source.GetAttributes();
    // The field order is kept, so the same field number picks matching rows on both sides.
    const interlacing_t woven = attributes.m_interlacing == TwoFieldsSeparateTopFirst ? TwoFieldsInterleavedTopFirst
                                                                                      : TwoFieldsInterleavedBottomFirst;
    // This replaces the destination's planes, so it must not be the source; Execute has ruled that
    // out.
    destination.AllocateWithDefaultAlignment(source.GetWidth(), source.GetHeight(), source.GetColorFormat());
    for (uint64_t i = 0; i < source.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& from = source.Allocator().GetPlane(i);
        const auto& to = destination.Allocator().GetWriteablePlane(i);
        // In an upright picture, rows 0, 1 and 2 of the stored top field land on frame rows 0, 2
        // and 4, and those of the bottom field on 1, 3 and 5.
        for (int field = 0; field < 2; ++field)
        {
            const auto stored =
                CmImageBufferHelpers::GetFieldPlane(from, attributes.m_interlacing, attributes.m_orientation, field);
            CmImageBufferHelpers::CopyPlaneContents(
                stored, CmImageBufferHelpers::GetFieldPlane(to, woven, attributes.m_orientation, field));
        }
    }
    destination.CopyAttributes(source);
}
} // namespace NmMediaProcessing
