/*
 * Changes the plane layout of Gray and planar YCbCr pictures and the matrix or range their samples
 * are in. PerformConversionYCbCr picks a route from the two formats and the interlacing; most
 * routes first produce the new layout with the source's attributes and then let
 * ConvertSubColorFormat adjust the samples, which relies on those attributes to know the current
 * matrix. Between 4:2:0 and 4:2:2 the work passes from ConvertChromaRows to ConvertChromaRowsOnce,
 * which allocates, and on to ConvertWithEdges, which feeds even-sized regions to the IPP
 * primitives. Other chroma changes are nearest-neighbour resizes. Scratch memory comes from Work.
 */
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"
#include "MediaProcessing/Image/ImageCrop.h"
#include "Platform/Ipp/IppiArithmetic.h"
#include "Platform/Ipp/IppiYCbCrLayout.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

// Conversions within Gray and the planar YCbCr formats, and the change of sub-colour format.

namespace NmMediaProcessing
{
using namespace NmColorFormatGroups;
using NmError::CmIntegrityError;
using NmHelperDetail::Check;
using NmHelperDetail::PixelSize;
using NmHelperDetail::Step;
using NmHelperDetail::ToIppInt;
using H = CmImageBufferHelpers;
using CmPlane = ImImageMemoryAllocation::CmPlane;
using CmWriteablePlane = ImImageMemoryAllocation::CmWriteablePlane;

namespace
{
using Layout = IppStatus (*)(const Ipp8u* const[3], const int[3], Ipp8u* const[3], const int[3], IppiSize);

// Three planes' addresses at a luma position; chroma of 4:2:0 halves both coordinates, of 4:2:2
// only x.
struct SmPlanes
{
    // Any format other than 4:2:0 is treated as 4:2:2, so the allocation must be one of these two.
    // Luma position (4,2) becomes chroma (2,1) in 4:2:0 and (2,2) in 4:2:2. This constructor
    // leaves `write` null, so its result can only serve as a source.
    SmPlanes(const ImImageMemoryAllocation& allocation, uint64_t x, uint64_t y)
    {
        const bool halfHeight = allocation.GetColorFormat() == YCbCr420_Planar;
        for (uint64_t i = 0; i < 3; ++i)
        {
            const CmPlane& plane = allocation.GetPlane(i);
            read[i] = plane.GetPixelAddress(i == 0 ? x : x / 2, i == 0 || !halfHeight ? y : y / 2);
            steps[i] = Step(plane);
        }
    }
    SmPlanes(ImImageMemoryAllocation& allocation, uint64_t x, uint64_t y)
    {
        const bool halfHeight = allocation.GetColorFormat() == YCbCr420_Planar;
        for (uint64_t i = 0; i < 3; ++i)
        {
            const CmWriteablePlane& plane = allocation.GetWriteablePlane(i);
            write[i] = plane.GetPixelAddress(i == 0 ? x : x / 2, i == 0 || !halfHeight ? y : y / 2);
            read[i] = write[i];
            steps[i] = Step(plane);
        }
    }
    const Ipp8u* read[3] = {};
    Ipp8u* write[3] = {};
    int steps[3] = {};
};

// One primitive over a region, or for interleaved fields the field-wise primitive over its
// largest multiple of four rows and the progressive one over two rows that remain.
class CmChromaRows
{
public:
    CmChromaRows(bool down, bool fields)
        : m_down(down)
        , m_fields(fields)
    {
    }

    // The size counts luma pixels and must be even both ways: the field branch handles a remainder
    // of exactly two rows, and a single left-over row would be skipped silently. Steps are in
    // bytes and may differ between planes.
    void operator()(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* const dst[3], const int dstStep[3],
                    IppiSize size) const
    {
        const Layout progressive = m_down ? ippiYCbCr422ToYCbCr420_8u_P3R : ippiYCbCr420ToYCbCr422_8u_P3R;
        if (!m_fields)
        {
            Check(progressive(src, srcStep, dst, dstStep, size));
            return;
        }
        // Four luma rows hold two rows of each field, the least from which chroma can be handled
        // per field. A height of 10 gives 8 rows here and leaves 2.
        const int rows = size.height & ~3;
        if (rows >= 4)
            Check((m_down ? ippiYCbCr422To420_Interlace_8u_P3R : ippiYCbCr420To422_Interlace_8u_P3R)(
                src, srcStep, dst, dstStep, IppiSize{size.width, rows}));
        if (size.height - rows == 2)
        {
            // Luma row r on both sides, chroma row r of the 4:2:2 side and r/2 of the 4:2:0 side.
            const int srcChroma = m_down ? rows : rows / 2;
            // With rows = 8 going down to 4:2:0, chroma is read from row 8 and written to row 4;
            // going up it is the reverse.
            const int dstChroma = m_down ? rows / 2 : rows;
            const Ipp8u* s[3] = {src[0] + rows * srcStep[0], src[1] + srcChroma * srcStep[1],
                                 src[2] + srcChroma * srcStep[2]};
            Ipp8u* d[3] = {dst[0] + rows * dstStep[0], dst[1] + dstChroma * dstStep[1],
                           dst[2] + dstChroma * dstStep[2]};
            Check(progressive(s, srcStep, d, dstStep, IppiSize{size.width, 2}));
        }
    }

private:
    bool m_down;
    bool m_fields;
};

// The conversion on the largest even region; an odd last row is copied, an odd last column goes
// through a two-pixel-wide copy of itself, the odd corner is copied.
void ConvertWithEdges(const CmChromaRows& convert, const ImImageMemoryAllocation& src, ImImageMemoryAllocation& dst,
                      uint8_t* work)
{
    const CmPlane& luma = src.GetPlane(0);
    const uint64_t w = luma.GetWidth();
    const uint64_t h = luma.GetHeight();
    // Clears the lowest bit: a width of 5 gives 4, a width of 1 gives 0, and then the main region
    // is skipped and the edge steps below do all the work.
    const uint64_t we = w & ~uint64_t{1};
    const uint64_t he = h & ~uint64_t{1};
    if (we >= 2 && he >= 2)
    {
        const SmPlanes from(src, 0, 0);
        const SmPlanes to(dst, 0, 0);
        convert(from.read, from.steps, to.write, to.steps, IppiSize{ToIppInt(we), ToIppInt(he)});
    }
    if (h % 2 == 1 && we >= 2)
    {
        // The last chroma row of an odd height belongs to a single luma row, so there is nothing
        // to combine and it is copied. For h = 5 that is chroma row 4 in 4:2:2 and row 2 in 4:2:0.
        // The last column is left out here and follows as the corner.
        const SmPlanes from(src, 0, h - 1);
        const SmPlanes to(dst, 0, h - 1);
        for (int i = 0; i < 3; ++i)
            H::CopyBufferRegion(from.read[i], from.steps[i], to.write[i], to.steps[i], i == 0 ? we : we / 2, 1);
    }
    if (w % 2 == 1 && he >= 2)
    {
        const SmPlanes from(src, w - 1, 0);
        const SmPlanes to(dst, w - 1, 0);
        // Input and output columns share the work buffer, 2 * he bytes each, so the caller must
        // provide at least 4 * he.
        uint8_t* in = work;
        uint8_t* out = work + 2 * he;
        // Writes the column into both bytes of each pair, which gives the primitive the even width
        // it needs. Chroma needs no copy: the last column has its own chroma sample, used in
        // place.
        for (uint64_t i = 0; i < 2; ++i)
            H::CopyBufferRegion(from.read[0], from.steps[0], in + i, 2, 1, he);
        const Ipp8u* s[3] = {in, from.read[1], from.read[2]};
        Ipp8u* d[3] = {out, to.write[1], to.write[2]};
        const int ss[3] = {2, from.steps[1], from.steps[2]};
        const int ds[3] = {2, to.steps[1], to.steps[2]};
        convert(s, ss, d, ds, IppiSize{2, ToIppInt(he)});
        // Only the first of the two equal columns goes back; a second one would land beyond the
        // picture's width.
        H::CopyBufferRegion(out, 2, to.write[0], to.steps[0], 1, he);
    }
    if (w % 2 == 1 && h % 2 == 1)
    {
        // The corner pixel and the last chroma sample of each plane.
        for (uint64_t i = 0; i < 3; ++i)
        {
            const CmPlane& s = src.GetPlane(i);
            const CmWriteablePlane& d = dst.GetWriteablePlane(i);
            *d.GetPixelAddress(d.GetWidth() - 1, d.GetHeight() - 1) =
                *s.GetPixelAddress(s.GetWidth() - 1, s.GetHeight() - 1);
        }
    }
}

// One of the range steps on `rows` rows of a plane from row `y` on: from `from` into `to`, which
// may be the same plane.
void Arithmetic(decltype(&ippiSubC_8u_C1RSfs) operation, Ipp8u value, int scaleFactor, const CmPlane& from,
                const CmWriteablePlane& to, uint64_t y, uint64_t rows)
{
    // The width is that of the destination plane, so `from` must be at least as wide, and y + rows
    // must stay within both planes. The primitive divides its result by two to the power of
    // scaleFactor and saturates it to 0..255.
    const IppiSize size{PixelSize(to).width, ToIppInt(rows)};
    Check(operation(from.GetPixelAddress(0, y), Step(from), value, to.GetPixelAddress(0, y), Step(to), size,
                    scaleFactor));
}
} // namespace

void CmImageColorFormatConvert::PerformConversionYCbCr(const CmImage& source, CmImage& destination)
{
    // Without a known matrix or range the samples cannot be interpreted, so even a pure layout
    // change is refused.
    if (source.GetAttributes().m_subColorFormat == NotApplicable)
        throw CmIntegrityError(QM_LOCATION, "Sub-color-format must not be set to NotApplicable for YCbCr images", 0);
    const color_format_t f = source.GetColorFormat();
    const uint32_t t = m_colorFormat;
    const bool fields = IsInterleaved(source.GetAttributes().m_interlacing);
    const auto pair = [f, t](color_format_t a, color_format_t b) { return f == a && t == b; };
    // With an unchanged layout the range step reads the source and writes the destination
    // directly, which saves copying the planes first and rewriting them afterwards.
    if (f == t && IsRangeStep(source.GetAttributes().m_subColorFormat))
    {
        ChangeRange(source, destination);
        return;
    }
    if (f == t)
        destination = source;
    else if (pair(YCbCr422_Planar, YCbCr420_Planar) || pair(YCbCr420_Planar, YCbCr422_Planar))
        ConvertChromaRows(source, destination);
    else if (pair(YCbCr420_Planar, YCbCr444_Planar) && fields)
    {
        // Interlaced chroma rows alternate between the fields, so stretching 4:2:0 straight to
        // 4:4:4 would give rows the chroma of the other field. The field-wise step to 4:2:2 comes
        // first, and after it only the width has to change. ConvertChromaRows is called directly,
        // so the temporary keeps the source's matrix until the end of this method.
        CmImage temporary;
        CmImageColorFormatConvert(YCbCr422_Planar, NotApplicable, 0).ConvertChromaRows(source, temporary);
        ResampleChroma(temporary, destination);
    }
    else if (pair(YCbCr444_Planar, YCbCr420_Planar) && fields)
    {
        // The same detour in the other direction. This route and the range step above return
        // without the ConvertSubColorFormat call at the end.
        Via(YCbCr422_Planar, NotApplicable, 0, source, destination);
        return;
    }
    else if (IsPlanarYCbCr(f) && IsPlanarYCbCr(t))
        ResampleChroma(source, destination);
    else if (IsPlanarYCbCr(f) && t == Gray)
    {
        // Luma alone is the gray picture; chroma is dropped and the range stays that of the source
        // until the last step.
        const CmPlane& luma = source.Allocator().GetPlane(0);
        destination.Allocate(luma.GetWidth(), luma.GetHeight(), Gray, m_rowAlignment);
        H::CopyPlaneContents(luma, destination.Allocator().GetWriteablePlane(0));
        destination.CopyAttributes(source);
    }
    else if (f == Gray && IsPlanarYCbCr(t))
    {
        destination.Allocate(source.GetWidth(), source.GetHeight(), static_cast<color_format_t>(t), m_rowAlignment);
        ImImageMemoryAllocation& to = destination.Allocator();
        H::CopyPlaneContents(source.Allocator().GetPlane(0), to.GetWriteablePlane(0));
        // 128 is the chroma value of a colourless pixel in video range and in full range alike, so
        // it fits whichever sub-colour format the gray source has.
        for (uint64_t i = 1; i < 3; ++i)
            H::SetPlaneContents(128, to.GetWriteablePlane(i));
        destination.CopyAttributes(source);
    }
    else
        throw CmIntegrityError(QM_LOCATION, "Unable to convert between the given YCbCr formats", 0);
    ConvertSubColorFormat(destination);
}

void CmImageColorFormatConvert::ConvertChromaRows(const CmImage& source, CmImage& destination)
{
    const uint64_t w = source.GetWidth();
    const uint64_t h = source.GetHeight();
    // Only an interlaced height of 4n + 3 needs help. With 4n + 1 the even region is already whole
    // groups and the last row is copied; with 4n + 2 the two spare rows go through the progressive
    // primitive.
    if (!IsInterleaved(source.GetAttributes().m_interlacing) || h % 4 != 3)
    {
        ConvertChromaRowsOnce(source, destination);
        return;
    }
    // One more row, a copy of the last row of the same field, makes whole groups of four rows.
    const color_format_t f = source.GetColorFormat();
    CmImage padded;
    padded.AllocateWithDefaultAlignment(w, h + 1, f);
    const ImImageMemoryAllocation& from = source.Allocator();
    ImImageMemoryAllocation& to = padded.Allocator();
    for (uint64_t i = 0; i < 3; ++i)
    {
        const CmPlane& s = from.GetPlane(i);
        const CmWriteablePlane& d = to.GetWriteablePlane(i);
        H::CopyBufferRegion(s.GetData(), Step(s), d.GetData(), Step(d), s.GetWidth(), s.GetHeight());
        // For h = 7 the new row 7 belongs to the same field as row 5, which is h - 2. In 4:2:0
        // chroma is not extended, because 7 and 8 luma rows both have 4 chroma rows.
        if (i == 0 || f == YCbCr422_Planar)
            H::CopyBufferRegion(s.GetPixelAddress(0, h - 2), Step(s), d.GetPixelAddress(0, h), Step(d), s.GetWidth(),
                                1);
    }
    // Must come before the conversion, which reads the interlacing from the padded picture to
    // choose the field-wise primitives.
    padded.CopyAttributes(source);
    ConvertChromaRowsOnce(padded, destination);
    // Takes the added row off again, so the destination ends with the height of the source.
    CmImageCrop(0, 0, w, h).Execute(destination);
}

void CmImageColorFormatConvert::ConvertChromaRowsOnce(const CmImage& source, CmImage& destination)
{
    const auto t = static_cast<color_format_t>(m_colorFormat);
    destination.Allocate(source.GetWidth(), source.GetHeight(), t, m_rowAlignment);
    // The direction follows from the target alone: anything but 4:2:0 is taken as going up, so
    // callers must pass a pair of 4:2:0 and 4:2:2.
    const CmChromaRows convert(t == YCbCr420_Planar, IsInterleaved(source.GetAttributes().m_interlacing));
    // Two two-pixel-wide luma columns for an odd width.
    ConvertWithEdges(convert, source.Allocator(), destination.Allocator(), Work(4 * source.GetHeight()));
    destination.CopyAttributes(source);
}

void CmImageColorFormatConvert::ResampleChroma(const CmImage& source, CmImage& destination)
{
    destination.Allocate(source.GetWidth(), source.GetHeight(), static_cast<color_format_t>(m_colorFormat),
                         m_rowAlignment);
    const ImImageMemoryAllocation& from = source.Allocator();
    ImImageMemoryAllocation& to = destination.Allocator();
    // Luma has the same size in the planar formats, so it is copied unchanged and only the chroma
    // planes are resized.
    H::CopyPlaneContents(from.GetPlane(0), to.GetWriteablePlane(0));
    for (uint64_t i = 1; i < 3; ++i)
    {
        const CmPlane& s = from.GetPlane(i);
        const CmWriteablePlane& d = to.GetWriteablePlane(i);
        uint64_t size = 0;
        // The buffer size depends on both plane sizes, so it is computed anew for each plane
        // before Work is asked for it. Nearest neighbour repeats chroma samples when enlarging and
        // picks single ones, without averaging, when reducing.
        H::CalculateResizeBufferSize(s, d, 1, IPPI_INTER_NN, false, size);
        H::Resize(s, d, IPPI_INTER_NN, false, Work(size));
    }
    destination.CopyAttributes(source);
}

bool CmImageColorFormatConvert::IsRangeStep(uint32_t current) const
{
    // BT601 and JFIF weigh R, G and B in the same proportions and differ only in scale and offset,
    // so each sample can be converted by itself. Changes that involve FullRange do not qualify.
    return m_subColorFormatGiven &&
           ((current == BT601 && m_subColorFormat == JFIF) || (current == JFIF && m_subColorFormat == BT601));
}

// Source and destination may be the same image; the preparation below is then skipped and the
// samples are rewritten in place. In that case the caller must make sure that no plane is shared.
void CmImageColorFormatConvert::ChangeRange(const CmImage& source, CmImage& destination)
{
    const bool toJfif = m_subColorFormat == JFIF;
    if (&source != &destination)
    {
        // Planes of the destination's own, of this layout, are written again: a picture converted
        // frame after frame into the same image touches no fresh memory.
        const uint64_t planes = destination.IsValid() ? destination.Allocator().GetNumberOfPlanes() : 0;
        // One shared plane is enough to release them all: writing into it would change the picture
        // of whoever else holds it. This has to happen before Allocate, which may keep memory that
        // already fits.
        for (uint64_t i = 0; i < planes; ++i)
            if (destination.Allocator().IsSharedPlane(i))
            {
                destination.ReleaseSharedData();
                break;
            }
        // Uses the source's alignment instead of m_rowAlignment, since the layout is meant to stay
        // as it is.
        destination.Allocate(source.GetWidth(), source.GetHeight(), source.GetColorFormat(), source.GetAlignment());
        destination.CopyAttributes(source);
    }
    // Both steps band by band, so that the second finds the rows of the first in the cache.
    constexpr uint64_t Band = 16;
    const ImImageMemoryAllocation& from = source.Allocator();
    for (uint64_t i = 0; i < from.GetNumberOfPlanes(); ++i)
    {
        const CmPlane& in = from.GetPlane(i);
        const CmWriteablePlane& out = destination.Allocator().GetWriteablePlane(i);
        for (uint64_t y = 0; y < out.GetHeight(); y += Band)
        {
            // The last band may be shorter: 40 rows are done as 16, 16 and 8.
            const uint64_t rows = std::min(Band, out.GetHeight() - y);
            if (toJfif)
            {
                // x 255/219 for luma, x 255/224 for chroma, as 149/128 and 146/128.
                Arithmetic(ippiSubC_8u_C1RSfs, 16, 0, in, out, y, rows);
                // The second operation works in place on what the first left in `out`. Luma 235
                // becomes 219, then 219 * 149 / 128 = 254.9, stored as 255; values under 16
                // saturate to 0 in the subtraction. Neutral chroma stays put: 112 * 146 / 128 =
                // 127.75, stored as 128.
                Arithmetic(ippiMulC_8u_C1RSfs, i == 0 ? 149 : 146, 7, out, out, y, rows);
            }
            else
            {
                // Scaling comes before the offset, so the sum stays within a byte and the 16 is
                // not scaled. Luma 100 gives 85.5, stored as 86, then 102; chroma 128 gives 112
                // and then 128 again.
                Arithmetic(ippiMulC_8u_C1RSfs, i == 0 ? 219 : 224, 8, in, out, y, rows);
                Arithmetic(ippiAddC_8u_C1RSfs, 16, 0, out, out, y, rows);
            }
        }
    }
    // Set after all planes are done and after CopyAttributes, which would otherwise bring back the
    // old value.
    destination.GetAttributes().m_subColorFormat = toJfif ? JFIF : BT601;
}

void CmImageColorFormatConvert::ConvertSubColorFormat(CmImage& image)
{
    if (!m_subColorFormatGiven)
        return;
    // A reference into the image's attributes, so its value changes as soon as the steps below
    // rewrite them; it is not read after that.
    color_subformat_t& current = image.GetAttributes().m_subColorFormat;
    if (current == m_subColorFormat)
        return;
    if (IsRangeStep(current))
    {
        const uint64_t planes = image.Allocator().GetNumberOfPlanes();
        bool shared = false;
        for (uint64_t i = 0; i < planes; ++i)
            shared = shared || image.Allocator().IsSharedPlane(i);
        // Shared planes are read by the first step into new ones, rather than copied first.
        if (shared)
        {
            // The copy keeps the old samples and attributes available while `image` lets go of
            // them, so ChangeRange can read one and fill the other.
            const CmImage source = image;
            image.ReleaseSharedData();
            ChangeRange(source, image);
        }
        else
            ChangeRange(image, image);
    }
    else
    {
        // Other changes, such as to FullRange, go through RGB: the picture is decoded with its
        // current matrix, then this converter's own Execute encodes it in the target format and
        // matrix. `rgb` is complete before `image` is overwritten. Samples are rounded twice on
        // this path, and subsampled chroma is computed anew.
        CmImage rgb;
        CmImageColorFormatConvert(RGB24, 0).Execute(image, rgb);
        Execute(rgb, image);
    }
}
} // namespace NmMediaProcessing
