/*
 * Turns an image into the colour format, sub-colour format and row alignment held by the
 * converter. The two-image Execute dispatches: it copies when only the rows can differ, takes
 * interleaved 4:2:0 through 4:2:2, and otherwise picks the conversion method for the pair of
 * format families. The in-place Execute first checks the format against the sub-colour format,
 * then relabels the existing memory where the bytes allow it. Longer routes are built with Via,
 * which re-enters Execute with an intermediate image, so a detour must always lead closer to the
 * target.
 */
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"
#include "Platform/Ipp/IppiCopyChannels.h"
#include "Platform/Ipp/IppiYCbCrLayout.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <memory>
#include <string>

namespace NmMediaProcessing
{
using namespace NmColorFormatGroups;
using NmError::CmIntegrityError;
using NmHelperDetail::Check;
using NmHelperDetail::PixelSize;
using NmHelperDetail::Step;
using H = CmImageBufferHelpers;

// The flag starts as true and is cleared only when a YCbCr target comes with NotApplicable, which
// keeps a BT601 that was asked for apart from one that was filled in. A sub-colour format passed
// with a target outside the YCbCr group is dropped.
CmImageColorFormatConvert::CmImageColorFormatConvert(uint32_t colorFormat, uint32_t subColorFormat,
                                                     uint64_t rowAlignment)
    : m_colorFormat(colorFormat)
    , m_subColorFormat(subColorFormat)
    , m_rowAlignment(rowAlignment)
    , m_subColorFormatGiven(true)
{
    if (IsYCbCrGroup(colorFormat) && subColorFormat == NotApplicable)
    {
        m_subColorFormat = BT601;
        m_subColorFormatGiven = false;
    }
    else if (!IsYCbCrGroup(colorFormat))
        m_subColorFormat = NotApplicable;
}

CmImageColorFormatConvert::CmImageColorFormatConvert(uint32_t colorFormat, uint64_t rowAlignment)
    : m_colorFormat(colorFormat)
    , m_subColorFormat(IsYCbCrGroup(colorFormat) ? BT601 : NotApplicable)
    , m_rowAlignment(rowAlignment)
    , m_subColorFormatGiven(false)
{
}

CmImageColorFormatConvert::~CmImageColorFormatConvert() = default;

CmImageColorFormatConvert* CmImageColorFormatConvert::Clone() const
{
    // The copy constructor is private, so std::make_unique could not reach it; the new expression
    // has to stand inside a member.
    return ReleaseClone(std::unique_ptr<CmImageColorFormatConvert>(new CmImageColorFormatConvert(*this)));
}

bool CmImageColorFormatConvert::HasAlignedRows(const CmImage& image) const
{
    // Validity is tested first, so the allocator of an invalid image is not asked for its strides.
    // An invalid image counts as not aligned and misses the in-place shortcuts.
    return image.IsValid() && H::HasMinimalRowStrides(image.Allocator(), m_rowAlignment);
}

void CmImageColorFormatConvert::Via(uint32_t format, uint32_t subColorFormat, uint64_t rowAlignment,
                                    const CmImage& source, CmImage& destination)
{
    // The source is read completely into the temporary before the destination is touched, so a
    // failing first step leaves the destination as it was. The second step is this converter's own
    // Execute, which may choose another detour.
    CmImage temporary;
    CmImageColorFormatConvert(format, subColorFormat, rowAlignment).Execute(source, temporary);
    Execute(temporary, destination);
}

void CmImageColorFormatConvert::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        // The in-place overload must take over here: the code below allocates the destination
        // while it still reads the source.
        Execute(destination);
        return;
    }
    const color_format_t f = source.GetColorFormat();
    const uint32_t s = source.GetAttributes().m_subColorFormat;
    const uint32_t t = m_colorFormat;
    const bool interleaved = IsInterleaved(source.GetAttributes().m_interlacing);
    // A matching but inconsistent pair is not copied; it goes on to the dispatch below.
    if (f == t && s == m_subColorFormat && IsConsistent(f, s))
    {
        if (HasAlignedRows(source))
        {
            destination = source;
            return;
        }
        // Only the row layout differs, so the samples are copied unchanged into rows of the wanted
        // alignment.
        destination.Allocate(source.GetWidth(), source.GetHeight(), f, m_rowAlignment);
        H::CopyAllocatorContents(source.Allocator(), destination.Allocator());
        destination.CopyAttributes(source);
        return;
    }
    // Chroma rows of interleaved fields change only through the field-aware 4:2:2 step. From RGB
    // the detour keeps the target's sub-colour format: through BT601, a change to another one
    // would come back here through RGB24 without end. NV12 needs no detour: its rows stay.
    if (interleaved && f == YCbCr420_Planar && !IsYCbCrGroup(t))
    {
        // 4:2:2 has chroma for every row, so the following step to RGB need not know about fields.
        // NotApplicable leaves the source's own sub-colour format in force for the intermediate
        // image.
        Via(YCbCr422_Planar, NotApplicable, m_rowAlignment, source, destination);
        return;
    }
    if (interleaved && t == YCbCr420_Planar && IsRgbGroup(f))
    {
        Via(YCbCr422_Planar, m_subColorFormat, m_rowAlignment, source, destination);
        return;
    }
    // Gray counts as YCbCr here. The order of the tests does not matter for the RGB and YCbCr
    // families; a pair that fits no branch ends in the exception, which names both formats by
    // number.
    if (IsYCbCrGroup(f) && IsYCbCrGroup(t))
        PerformConversionYCbCr(source, destination);
    else if (IsYCbCrGroup(f) && IsRgbGroup(t))
        PerformConversionYCbCrToRGB(source, destination);
    else if (IsRgbGroup(f) && IsYCbCrGroup(t))
        PerformConversionRGBToYCbCr(source, destination);
    else if (IsRgbGroup(f) && IsRgbGroup(t))
        PerformConversionRGB(source, destination);
    else if (f == NV12 && t == YCbCr420_Planar)
        ConvertNV12(source, destination);
    else
        throw CmIntegrityError(QM_LOCATION,
                               "Unable to convert from color format " + std::to_string(f) + " to color format " +
                                   std::to_string(t) + "\n",
                               0);
}

void CmImageColorFormatConvert::Execute(CmImage& image)
{
    const color_format_t f = image.GetColorFormat();
    const uint32_t s = image.GetAttributes().m_subColorFormat;
    const uint32_t t = m_colorFormat;
    // Both checks come before the early return, so an image whose format and sub-colour format
    // disagree is refused even when it already matches the target.
    if (s == NotApplicable && IsYCbCrGroup(f))
        throw CmIntegrityError(QM_LOCATION,
                               "Sub-color-format must not be set to NotApplicable for YCbCr or Gray scale images", 0);
    if (s != NotApplicable && IsRgbGroup(f))
        throw CmIntegrityError(QM_LOCATION, "Sub-color-format must be set to NotApplicable for RGB images", 0);
    const bool aligned = HasAlignedRows(image);
    if (f == t && s == m_subColorFormat && aligned)
        return;
    // Relabelling keeps the row strides as they are, so it is open only to images whose rows
    // already suit the target alignment.
    if (aligned && IsRgbGroup(f) && IsRgbGroup(t) && f != t)
    {
        ImImageMemoryAllocation& allocator = image.Allocator();
        const bool fourBytes = IsFourByte(f);
        if (fourBytes != IsFourByte(t))
        {
            // Three and four bytes a pixel: no relabelling, a new picture.
            CmBaseImageTransformation::Execute(image);
            return;
        }
        if (IsBlueFirst(f) != IsBlueFirst(t))
            H::SwapChannels(allocator);
        // From here on the allocator reports the new format, which is why the alpha test below
        // uses f, read at the start.
        allocator.ReinterpretFormat(static_cast<color_format_t>(t));
        // Alpha becomes meaningful: opaque, unless it already was alpha.
        if (HasAlpha(static_cast<color_format_t>(t)) && !HasAlpha(f))
            H::SetAlphaChannel(allocator, 255);
        return;
    }
    // Gray and the luma plane of planar YCbCr hold the same samples, so only the chroma planes
    // need work. Going to Gray just drops them; coming from Gray fills both with 128, the neutral
    // chroma value.
    if (aligned && ((f == Gray && IsPlanarYCbCr(t)) || (IsPlanarYCbCr(f) && t == Gray)))
    {
        ImImageMemoryAllocation& allocator = image.Allocator();
        allocator.ReinterpretFormat(static_cast<color_format_t>(t));
        if (t != Gray)
            for (uint64_t i = 1; i < 3; ++i)
                H::SetPlaneContents(128, allocator.GetWriteablePlane(i));
        // Runs after the chroma planes are filled, so the sub-colour change sees a complete
        // picture.
        if (s != m_subColorFormat)
            ConvertSubColorFormat(image);
        return;
    }
    if (f == NV12 && t == YCbCr420_Planar)
    {
        // The result is assigned only once the conversion has succeeded, so an exception leaves
        // the image as it was.
        CmImage temporary;
        ConvertNV12(image, temporary);
        image = temporary;
        return;
    }
    CmBaseImageTransformation::Execute(image);
}

void CmImageColorFormatConvert::PerformConversionRGB(const CmImage& source, CmImage& destination)
{
    const color_format_t f = source.GetColorFormat();
    const auto t = static_cast<color_format_t>(m_colorFormat);
    if (source.GetAttributes().m_subColorFormat != NotApplicable)
        throw CmIntegrityError(QM_LOCATION, "Sub-color-format must be set to NotApplicable for RGB/BGR image types", 0);
    destination.Allocate(source.GetWidth(), source.GetHeight(), t, m_rowAlignment);
    const ImImageMemoryAllocation& from = source.Allocator();
    ImImageMemoryAllocation& to = destination.Allocator();
    if (IsBlueFirst(f) != IsBlueFirst(t))
        H::SwapChannels(from, to);
    else
    {
        // The three copy primitives share one signature, so a single pointer type and a single
        // call serve them all.
        decltype(&ippiCopy_8u_C4R) copy = nullptr;
        if (!IsFourByte(f) && IsFourByte(t))
            copy = ippiCopy_8u_C3AC4R;
        else if (IsFourByte(f) && !IsFourByte(t))
            copy = ippiCopy_8u_AC4C3R;
        else if (IsFourByte(f) && IsFourByte(t))
            copy = ippiCopy_8u_C4R;
        else
            throw CmIntegrityError(QM_LOCATION, "Unable to convert between the given RGB formats", 0);
        const ImImageMemoryAllocation::CmPlane& in = from.GetPlane(0);
        const ImImageMemoryAllocation::CmWriteablePlane& out = to.GetWriteablePlane(0);
        Check(copy(in.GetData(), Step(in), out.GetData(), Step(out), PixelSize(in)));
        // ippiCopy_8u_C3AC4R leaves the fourth byte of the destination unwritten, so alpha has to
        // be filled in afterwards.
        if (HasAlpha(t))
            H::SetAlphaChannel(to, 255);
    }
    destination.CopyAttributes(source);
}

void CmImageColorFormatConvert::ConvertNV12(const CmImage& source, CmImage& destination)
{
    const uint64_t w = source.GetWidth();
    const uint64_t h = source.GetHeight();
    // Written in place only where every plane of the source's size fits; anything else would
    // be written past its planes.
    const bool fits = destination.IsValid() && destination.GetColorFormat() == YCbCr420_Planar &&
                      destination.GetWidth() >= w && destination.GetHeight() >= h;
    // A larger 4:2:0 destination keeps its allocation and size, and only its top left w x h pixels
    // are written.
    if (!fits)
        destination.AllocateWithDefaultAlignment(w, h, YCbCr420_Planar);
    const ImImageMemoryAllocation& from = source.Allocator();
    ImImageMemoryAllocation& to = destination.Allocator();
    const ImImageMemoryAllocation::CmPlane& luma = from.GetPlane(0);
    const ImImageMemoryAllocation::CmPlane& pairs = from.GetPlane(1);
    Ipp8u* planes[3];
    int steps[3];
    for (int i = 0; i < 3; ++i)
    {
        const ImImageMemoryAllocation::CmWriteablePlane& plane = to.GetWriteablePlane(static_cast<uint64_t>(i));
        planes[i] = plane.GetData();
        steps[i] = Step(plane);
    }
    // Pictures over caller memory may hold (w/2) x (h/2) pairs; the picture's own chroma is then
    // one column or row short, and the last one written is repeated.
    const uint64_t cw = (w + 1) / 2;
    const uint64_t ch = (h + 1) / 2;
    // Example: a 5 x 5 picture needs cw = ch = 3. If the buffer holds 2 x 2 pairs, pw = ph = 2 and
    // the second branch runs; with 3 x 3 pairs one call does everything.
    const uint64_t pw = std::min(cw, pairs.GetWidth());
    const uint64_t ph = std::min(ch, pairs.GetHeight());
    if (pw == cw && ph == ch)
        Check(ippiYCbCr420_8u_P2P3R(luma.GetData(), Step(luma), pairs.GetData(), Step(pairs), planes, steps,
                                    PixelSize(luma)));
    else
    {
        // The size is in luma pixels, so 2 * pw by 2 * ph reads exactly the pairs that exist: 4 x
        // 4 pixels for the 2 x 2 pairs of a 5 x 5 picture.
        Check(ippiYCbCr420_8u_P2P3R(luma.GetData(), Step(luma), pairs.GetData(), Step(pairs), planes, steps,
                                    IppiSize{static_cast<int>(2 * pw), static_cast<int>(2 * ph)}));
        // The call above left out the last luma column or row, so the whole luma plane is copied
        // again at full size.
        H::CopyBufferRegion(luma.GetData(), Step(luma), planes[0], steps[0], w, h);
        for (int i = 1; i < 3; ++i)
        {
            // In the 5 x 5 example column 2 takes the value of column 1 in rows 0 and 1. Columns
            // go first, so that the row copy below, cw wide, also fills the corner.
            for (uint64_t y = 0; y < ph; ++y)
                for (uint64_t x = pw; x < cw; ++x)
                    planes[i][y * static_cast<uint64_t>(steps[i]) + x] =
                        planes[i][y * static_cast<uint64_t>(steps[i]) + pw - 1];
            for (uint64_t y = ph; y < ch; ++y)
                H::CopyBufferRegion(planes[i] + (ph - 1) * static_cast<uint64_t>(steps[i]), steps[i],
                                    planes[i] + y * static_cast<uint64_t>(steps[i]), steps[i], cw, 1);
        }
    }
    destination.CopyAttributes(source);
    // The source's sub-colour format is kept, not the converter's: this step rearranges chroma
    // samples and does not change their range or matrix.
    destination.GetAttributes().m_subColorFormat = source.GetAttributes().m_subColorFormat;
}
} // namespace NmMediaProcessing
