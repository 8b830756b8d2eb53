/*
 * Blends one colour into the image pixels that lie under set cells of a coarse mask. Execute
 * checks its inputs, turns colour and opacity into a weight and per-channel constants, readies the
 * destination, then runs TintPlane plane by plane. TintPlane has ColumnRuns map samples to mask
 * columns once, and FindSegments turn a mask row into stretches to tint, copy or skip. The
 * segments are kept until the mask row changes, so neighbouring image rows share them.
 */
#include "MediaProcessing/Image/SemitransparentMaskOverlay.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/MaskTint.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstring>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;
using CmPlane = ImImageMemoryAllocation::CmPlane;
using CmWriteablePlane = ImImageMemoryAllocation::CmWriteablePlane;

namespace
{
// Samples [m_start, next run's start) of a row share mask column m_column.
struct SmRun
{
    uint64_t m_start;
    uint64_t m_column;
};

struct SmSegment
{
    uint64_t m_start;
    uint64_t m_end;
    bool m_tinted;
};

// The mask column of each sample of a row of `width`, found once per plane. Planar planes take
// the mask at 1/8, 1/4, 1/2 or full resolution, or (chroma of a mask made for the full picture)
// every second cell; everything else scales.
std::vector<SmRun> ColumnRuns(uint64_t width, uint64_t maskWidth, bool planar)
{
    // The first match wins, so a narrow plane that fits several rules takes the largest shift.
    // Rounding the divisions up keeps the last sample inside the mask: width 9 with 2 columns
    // gives (9 + 7) / 8 = 2, and sample 8 falls in column 1.
    int shift = -1;       // the column is x >> shift
    bool doubled = false; // the column is 2 x
    if (planar)
    {
        if ((width + 7) / 8 == maskWidth)
            shift = 3;
        else if ((width + 3) / 4 == maskWidth)
            shift = 2;
        else if ((width + 1) / 2 == maskWidth)
            shift = 1;
        else if (width == maskWidth)
            shift = 0;
        else
            doubled = width == maskWidth / 2 || width == (maskWidth + 1) / 2;
    }
    std::vector<SmRun> runs;
    for (uint64_t x = 0; x < width; ++x)
    {
        // Doubling stays below maskWidth: width 3 with 5 columns gives 0, 2, 4. Scaling truncates
        // and may pass over columns: width 5 with 7 gives 0, 1, 2, 4, 5.
        const uint64_t column = shift >= 0 ? x >> shift : doubled ? 2 * x : x * maskWidth / width;
        // Columns never decrease along the row, so comparing with the last run is enough.
        if (runs.empty() || runs.back().m_column != column)
            runs.push_back({x, column});
    }
    return runs;
}

// The row's stretches of tinted and untinted samples under one mask row.
void FindSegments(const std::vector<SmRun>& runs, uint64_t width, const uint8_t* maskRow,
                  std::vector<SmSegment>& segments)
{
    segments.clear();
    for (size_t r = 0; r < runs.size(); ++r)
    {
        const bool tinted = maskRow[runs[r].m_column] != 0;
        const uint64_t end = r + 1 < runs.size() ? runs[r + 1].m_start : width;
        // Neighbouring runs in the same state merge, so the segments alternate and each is as long
        // as it can be.
        if (!segments.empty() && segments.back().m_tinted == tinted)
            segments.back().m_end = end;
        else
            segments.push_back({runs[r].m_start, end, tinted});
    }
}

struct SmPlaneTint
{
    const CmMaskTint& m_tint;
    // Copies untinted pixels when not every byte is written; null when they are copied whole.
    const CmMaskTint* m_copy;
    bool m_inPlace;
};

void TintPlane(const CmPlane& from, const CmWriteablePlane& to, const CmPlane& mask, bool planar,
               const SmPlaneTint& tint)
{
    const uint64_t width = to.GetWidth();
    const uint64_t height = to.GetHeight();
    const uint64_t stride = to.GetPixelStride();
    const std::vector<SmRun> runs = ColumnRuns(width, mask.GetWidth(), planar);
    std::vector<SmSegment> segments;
    // No mask row has this number, so the first image row always builds the segments.
    uint64_t segmentsRow = UINT64_MAX;
    for (uint64_t y = 0; y < height; ++y)
    {
        // Truncates: with 3 mask rows on 480 image rows, row 159 uses mask row 0 and row 160 uses
        // mask row 1.
        const uint64_t maskRow = y * mask.GetHeight() / height;
        if (maskRow != segmentsRow)
        {
            FindSegments(runs, width, mask.GetData() + maskRow * mask.GetRowStride(), segments);
            segmentsRow = maskRow;
        }
        const uint8_t* in = from.GetData() + y * from.GetRowStride();
        uint8_t* out = to.GetData() + y * to.GetRowStride();
        for (const SmSegment& segment : segments)
        {
            const uint64_t offset = segment.m_start * stride;
            const uint64_t pixels = segment.m_end - segment.m_start;
            if (segment.m_tinted)
                tint.m_tint.Apply(in + offset, out + offset, pixels);
            else if (tint.m_inPlace)
                continue;
            else if (tint.m_copy != nullptr)
                tint.m_copy->Apply(in + offset, out + offset, pixels);
            else
                std::memcpy(out + offset, in + offset, pixels * stride);
        }
    }
}

// RGB passes whatever the sub-colour format; the YCbCr group needs one that selects equations in
// GetConstants.
bool IsSupported(color_format_t format, uint32_t subColorFormat)
{
    if (NmColorFormatGroups::IsRgbGroup(format))
        return true;
    return NmColorFormatGroups::IsYCbCrGroup(format) && subColorFormat >= JFIF && subColorFormat <= FullRange;
}

uint8_t Weighted(double value, uint8_t opacity)
{
    // Adding 0.499 keeps an exact half from rounding up. Pure blue in JFIF has cb = 255.5, which
    // at opacity 255 gives 255.999 and so 255; with 0.5 it would reach 256, and the & 0xFF would
    // turn that into 0.
    return static_cast<uint8_t>(static_cast<int64_t>(value * opacity / 255 + 0.499) & 0xFF);
}
} // namespace

CmSemitransparentMaskOverlay::CmSemitransparentMaskOverlay(const CmImage& mask, uint8_t red, uint8_t green,
                                                           uint8_t blue, uint8_t opacity)
    : CmBaseOverlayTransformation(SmOverlayParameters())
    , m_mask(mask)
    , m_red(red)
    , m_green(green)
    , m_blue(blue)
    , m_opacity(opacity)
{
}

CmSemitransparentMaskOverlay::~CmSemitransparentMaskOverlay() = default;

// The copy constructor is deleted, so the clone is rebuilt from the constructor's arguments; a
// member added later has to be passed on here too.
CmSemitransparentMaskOverlay* CmSemitransparentMaskOverlay::Clone() const
{
    return ReleaseClone(std::make_unique<CmSemitransparentMaskOverlay>(m_mask, m_red, m_green, m_blue, m_opacity));
}

void CmSemitransparentMaskOverlay::GetConstants(color_format_t format, uint32_t subColorFormat,
                                                uint8_t constants[4]) const
{
    const double r = m_red;
    const double g = m_green;
    const double b = m_blue;
    // The fourth byte blends towards 255, whose share is the opacity itself: 200 at opacity 100
    // becomes 121 + 100 = 221.
    constants[3] = m_opacity;
    if (NmColorFormatGroups::IsRgbGroup(format))
    {
        const bool blueFirst = NmColorFormatGroups::IsBlueFirst(format);
        constants[0] = Weighted(blueFirst ? b : r, m_opacity);
        constants[1] = Weighted(g, m_opacity);
        constants[2] = Weighted(blueFirst ? r : b, m_opacity);
        return;
    }
    double y = 0;
    double cb = 0;
    double cr = 0;
    if (subColorFormat == JFIF)
    {
        y = 0.299 * r + 0.587 * g + 0.114 * b;
        cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b;
        cr = 0.5 * r + 128 - 0.418688 * g - 0.081312 * b;
    }
    else if (subColorFormat == BT601)
    {
        y = 0.256789 * r + 16 + 0.504129 * g + 0.097906 * b;
        cb = 128 - 0.148223 * r - 0.290992 * g + 0.439215 * b;
        cr = 0.439215 * r + 128 - 0.367789 * g - 0.071426 * b;
    }
    else
    {
        // The JFIF equations with shorter coefficients, enough to tip a rounding: (0, 80, 0) gives
        // cb 102 here and 101 under JFIF.
        y = 0.299 * r + 0.587 * g + 0.114 * b;
        cb = 128 - 0.169 * r - 0.331 * g + 0.5 * b;
        cr = 0.5 * r + 128 - 0.419 * g - 0.081 * b;
    }
    constants[0] = Weighted(y, m_opacity);
    constants[1] = Weighted(cb, m_opacity);
    constants[2] = Weighted(cr, m_opacity);
}

void CmSemitransparentMaskOverlay::Execute(const CmImage& source, CmImage& destination)
{
    const CmStandardImageAttributes& attributes = source.GetAttributes();
    if (attributes.m_interlacing != Progressive || m_mask.GetAttributes().m_interlacing != Progressive)
        throw CmIntegrityError(QM_LOCATION, "Mask cannot be interlaced and cannot be applied to interlaced images", 2);
    if (attributes.m_orientation != m_mask.GetAttributes().m_orientation)
        throw CmIntegrityError(QM_LOCATION, "Image and mask do not agree on orientation", 2);
    const color_format_t format = source.GetColorFormat();
    if (!IsSupported(format, attributes.m_subColorFormat))
        throw CmIntegrityError(QM_LOCATION, "Semitransparent mask overlay does not support the given colour format", 2);
    const CmPlane& mask = m_mask.Allocator().GetPlane(0);

    uint8_t constants[4];
    GetConstants(format, attributes.m_subColorFormat, constants);
    // The share of the old sample in 1/65536: opacity 0 gives 65536, 191 gives 16448, 255 gives 0.
    // A weighted sample is then at most 255 - opacity and a constant at most opacity, so their sum
    // fits a byte.
    const uint32_t weight = ((255u - m_opacity) * 65536u) / 255u;
    const bool inPlace = &source == &destination;
    if (!inPlace)
    {
        destination.AllocateWithDefaultAlignment(source.GetWidth(), source.GetHeight(), format);
        destination.CopyAttributes(source);
    }
    ImImageMemoryAllocation& planes = destination.Allocator();
    // Gray has one plane of one-byte pixels, so it counts as planar: it follows the planar column
    // rules and uses constants[0].
    const bool interleaved = planes.GetNumberOfPlanes() == 1 && planes.GetPlane(0).GetBytesPerPixel() > 1;
    for (uint64_t i = 0; i < planes.GetNumberOfPlanes(); ++i)
    {
        const CmWriteablePlane& to = planes.GetWriteablePlane(i);
        const CmPlane& from = inPlace ? to : source.Allocator().GetPlane(i);
        const uint64_t stride = to.GetPixelStride();
        const uint64_t written = to.GetBytesPerPixel();
        const CmMaskTint tint(weight, interleaved ? constants : constants + i, stride, written);
        const uint8_t none[4] = {0, 0, 0, 0};
        // Weight 65536 with zero constants gives back the input. It serves pixels with a byte that
        // is not written, which memcpy would overwrite in the destination.
        const CmMaskTint copy(65536, none, stride, written);
        TintPlane(from, to, mask, !interleaved, SmPlaneTint{tint, written < stride ? &copy : nullptr, inPlace});
    }
}
} // namespace NmMediaProcessing
