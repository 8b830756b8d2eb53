/*
 * Masks a picture in place: blurry methods are applied to plane 0 first, then solid methods fill
 * all planes. For each method the settings give rectangles of cells, which are turned to match the
 * stored pixels, scaled to the plane at hand and passed to a descriptor chosen by that plane's
 * pixel layout. The blur reads from a bordered copy, so one blurred rectangle does not feed into
 * the next. Fill colours start as single RGB24 pixels and are converted again when a picture
 * arrives in another colour format.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransform.h"

#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Utilities/Masking/IPPDescriptor.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cmath>

namespace NmMediaProcessing
{
namespace
{
using NmHelperDetail::Step;
using NmHelperDetail::ToIppInt;
using Grid = CmPrivacyMaskGridDefinition;

// Rectangles of cells on the grid as the picture's pixels are stored.
struct SmOrientedCells
{
    std::vector<SmCellRectangle> rectangles;
    // The grid's size after the turn, so an odd turn has swapped the two; ToPixels divides the
    // plane's size by them.
    uint64_t columns;
    uint64_t rows;
};

// The grid is laid over the picture as shown. The stored pixels are the shown picture flipped
// and mirrored, then turned clockwise; on the turned grid an odd turn makes the flip a mirror
// and the mirror a flip, as everywhere else the orientation is read.
SmOrientedCells Orient(std::vector<SmCellRectangle> rectangles, const Grid& grid, const SmImageOrientation& orientation)
{
    // Here n is the number of columns and m the number of rows.
    const auto [n, m] = grid.GetSize();
    const uint32_t turns = orientation.m_quarterTurns;
    const bool swapped = turns == 1 || turns == 3;
    const bool flipped = swapped ? orientation.m_mirrored : orientation.m_flipped;
    const bool mirrored = swapped ? orientation.m_flipped : orientation.m_mirrored;
    SmOrientedCells oriented{{}, swapped ? m : n, swapped ? n : m};
    // A picture stored as it is shown needs no change, so the list is handed on without a copy.
    if (turns == 0 && !orientation.m_flipped && !orientation.m_mirrored)
    {
        oriented.rectangles = std::move(rectangles);
        return oriented;
    }
    for (SmCellRectangle r : rectangles)
    {
        const SmCellRectangle c = r;
        // One turn clockwise takes column x, row y to column m - 1 - y, row x: with 4 columns and
        // 3 rows the top left cell lands in column 2, row 0. Three turns take it to column y, row
        // n - 1 - x. Wherever an axis is reversed the first and last bounds change places, so
        // first stays no greater than last.
        switch (turns)
        {
        case 1: r = {m - 1 - c.lastRow, c.lastColumn, m - 1 - c.firstRow, c.firstColumn}; break;
        case 2: r = {n - 1 - c.lastColumn, m - 1 - c.firstRow, n - 1 - c.firstColumn, m - 1 - c.lastRow}; break;
        case 3: r = {c.firstRow, n - 1 - c.firstColumn, c.lastRow, n - 1 - c.lastColumn}; break;
        default: break;
        }
        // Uses the row count of the turned grid: of 4 rows, rows 0 to 1 become rows 2 to 3.
        if (flipped)
            r = {r.firstColumn, oriented.rows - 1 - r.firstRow, r.lastColumn, oriented.rows - 1 - r.lastRow};
        if (mirrored)
            r = {oriented.columns - 1 - r.lastColumn, r.lastRow, oriented.columns - 1 - r.firstColumn, r.firstRow};
        oriented.rectangles.push_back(r);
    }
    return oriented;
}

struct SmPixelRectangle
{
    uint64_t x;
    uint64_t y;
    IppiSize size;
};

// Cell edges round to the nearest pixel, so neighbouring rectangles share their edges.
std::vector<SmPixelRectangle> ToPixels(const SmOrientedCells& cells, uint64_t width, uint64_t height)
{
    // The scale is pixels per cell for this plane, so a plane of half the size gets half the scale
    // and the cells still cover the same part of the picture.
    const double sx = static_cast<double>(width) / static_cast<double>(cells.columns);
    const double sy = static_cast<double>(height) / static_cast<double>(cells.rows);
    // With 3 columns over 10 pixels the edges 0, 3.33, 6.67 and 10 become 0, 3, 7 and 10, so the
    // columns are 3, 4 and 3 pixels wide.
    const auto edge = [](uint64_t cell, double scale)
    { return static_cast<uint64_t>(std::floor(static_cast<double>(cell) * scale + 0.5)); };
    std::vector<SmPixelRectangle> pixels;
    for (const SmCellRectangle& r : cells.rectangles)
    {
        // The last cell is inclusive, so the far edge is the near edge of the cell after it.
        // Rounding positions rather than widths is what makes both sides of a shared edge get the
        // same number.
        const uint64_t x0 = edge(r.firstColumn, sx), x1 = edge(r.lastColumn + 1, sx);
        const uint64_t y0 = edge(r.firstRow, sy), y1 = edge(r.lastRow + 1, sy);
        pixels.push_back({x0, y0, IppiSize{ToIppInt(x1 - x0), ToIppInt(y1 - y0)}});
    }
    return pixels;
}

SmOrientedCells OrientedRectangles(const SmPrivacyMaskSettings& settings, const Grid::Method& method,
                                   const SmImageOrientation& orientation)
{
    std::vector<SmCellRectangle> rectangles;
    settings.GetRectangles(method.GetSelector(), rectangles);
    return Orient(std::move(rectangles), settings.grid, orientation);
}

// Odd, a quarter of the picture's shorter side at level 100; 1 leaves pixels as they are.
uint32_t KernelSize(const Grid::Method& method, uint64_t width, uint64_t height)
{
    // The cast relies on the caller passing only methods listed under method_blurry.
    const auto& blurry = static_cast<const Grid::Blurry&>(method);
    const double quarter = static_cast<double>(std::min(width, height)) * 0.25;
    // A picture of 1920 x 1080 has a quarter of 270; level 50 gives 135, already odd, and level 20
    // gives 54, which becomes 55. Level 0 gives 0 and so a kernel of 1.
    const auto q = static_cast<uint32_t>(std::min(quarter, static_cast<double>(INT32_MAX)));
    const uint32_t k = q * blurry.GetLevel() / 100;
    return k % 2 == 0 ? k + 1 : k;
}
} // namespace

CmPrivacyMaskTransform::CmPrivacyMaskTransform(const SmPrivacyMaskSettings& settings, bool removableMasksLifted)
    : m_settings(settings)
    , m_removableMasksLifted(removableMasksLifted)
{
    std::vector<MethodPtr> solid;
    // Removable methods are asked for whatever the flag says, so changing the flag later needs no
    // new colour entries.
    m_settings.GetMethods(Grid::method_solid, false, solid);
    for (const MethodPtr& method : solid)
    {
        const auto& s = static_cast<const Grid::Solid&>(*method);
        CmImage color;
        color.Allocate(1, 1, RGB24, 0);
        uint8_t* pixel = color.Allocator().GetWriteablePlane(0).GetData();
        pixel[0] = s.GetRed();
        pixel[1] = s.GetGreen();
        pixel[2] = s.GetBlue();
        // Both colours start as RGB24, which matches the initial m_cachedColorFormat, so RGB24
        // pictures are filled without a conversion.
        m_colorCache.push_back({s.GetSelector(), color, color});
    }
}

CmPrivacyMaskTransform::~CmPrivacyMaskTransform() = default;

void CmPrivacyMaskTransform::Execute(CmImage& image)
{
    if (!image.IsValid())
        throw NmError::CmIntegrityError(QM_LOCATION, "No valid source image data", 1);
    if (m_settings.rectangles.empty())
        return;
    std::vector<MethodPtr> methods;
    m_settings.GetMethods(Grid::method_blurry, m_removableMasksLifted, methods);
    // The blur has to come before the fill: it copies plane 0 as it finds it, and solid colours
    // already there would bleed into blurry cells next to them.
    ApplyBlurryMethods(image, methods);
    // GetMethods appends, so without this the blurry methods would be filled as well.
    methods.clear();
    m_settings.GetMethods(Grid::method_solid, m_removableMasksLifted, methods);
    ApplySolidMethods(image, methods);
}

CmPrivacyMaskTransform* CmPrivacyMaskTransform::Clone() const
{
    // The clone builds its own colour entries from the settings, starting again at RGB24.
    return ReleaseClone(std::make_unique<CmPrivacyMaskTransform>(m_settings, m_removableMasksLifted));
}

void CmPrivacyMaskTransform::ApplyBlurryMethods(CmImage& image, const std::vector<MethodPtr>& methods)
{
    // One border serves all methods, so it is sized for the largest kernel; 1 stands for no blur
    // at all.
    uint32_t largest = 1;
    for (const MethodPtr& method : methods)
    {
        const uint32_t k = KernelSize(*method, image.GetWidth(), image.GetHeight());
        if (k != 1)
            largest = std::max(largest, k);
    }
    if (largest <= 1)
        return;
    // A largest kernel of 135 reaches 67 pixels to each side of its centre, so a plane 1920 wide
    // needs a work area 2054 wide.
    const uint64_t half = largest / 2;

    // Every method reads one unblurred copy of plane 0 with a border of repeated edge pixels, so
    // means near the picture's edge take the edge, and means near a cell take its neighbours.
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    const std::unique_ptr<ImIPPDescriptor> descriptor = GetDescriptor(plane.GetPixelStride(), plane.GetBytesPerPixel());
    const uint64_t workWidth = plane.GetWidth() + 2 * half;
    const uint64_t workHeight = plane.GetHeight() + 2 * half;
    // The buffer refuses more than the primitives can address, so the step fits as well.
    uint8_t* work = GetWorkBuffer(workWidth * plane.GetPixelStride() * workHeight);
    const int workStep = ToIppInt(workWidth * plane.GetPixelStride());
    descriptor->CopyReplicateBorder(plane.GetData(), Step(plane), NmHelperDetail::PixelSize(plane), work, workStep,
                                    IppiSize{ToIppInt(workWidth), ToIppInt(workHeight)}, static_cast<int>(half),
                                    static_cast<int>(half));

    const SmImageOrientation& orientation = image.GetAttributes().m_orientation;
    for (const MethodPtr& method : methods)
    {
        // Computed from the same picture size as above, so no kernel here is larger than the one
        // the border was made for. A kernel of 1 is not skipped when another method blurs; the
        // mean of one pixel is that pixel.
        const auto k = static_cast<int>(KernelSize(*method, image.GetWidth(), image.GetHeight()));
        const int anchor = k / 2;
        for (const SmPixelRectangle& r :
             ToPixels(OrientedRectangles(m_settings, *method, orientation), plane.GetWidth(), plane.GetHeight()))
        {
            uint8_t* destination = plane.GetPixelAddress(r.x, r.y);
            // The border shifts the copy by half in both directions: with half = 67, pixel (0, 0)
            // of the plane is at (67, 67) in the work area. The shift is the largest kernel's
            // half, not this method's anchor.
            const uint8_t* source =
                work + static_cast<uint64_t>(workStep) * (r.y + half) + (r.x + half) * plane.GetPixelStride();
            descriptor->FilterBox(source, workStep, destination, Step(plane), r.size, IppiSize{k, k},
                                  IppiPoint{anchor, anchor});
        }
    }
}

void CmPrivacyMaskTransform::RefreshColorCache(const CmImage& image)
{
    const color_subformat_t subFormat = image.GetAttributes().m_subColorFormat;
    CmImageColorFormatConvert convert(image.GetColorFormat(), 0);
    for (SmColorEntry& entry : m_colorCache)
    {
        // Converting from the RGB24 colour each time, not from the last result, keeps rounding
        // from adding up over changes of format.
        convert.Execute(entry.rgbColor, entry.convertedColor);
        if (entry.convertedColor.GetAttributes().m_subColorFormat == subFormat)
            continue;
        // The conversion works with video-range values; black is kept at the bottom of the
        // picture's own range.
        entry.convertedColor.GetAttributes().m_subColorFormat = subFormat;
        // Only a colour of 0, 0, 0 has its first byte rewritten: 16 for BT601 and 0 for any other
        // subformat. Other colours keep their converted bytes.
        const uint8_t* rgb = entry.rgbColor.Allocator().GetPlane(0).GetData();
        if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0)
            entry.convertedColor.Allocator().GetWriteablePlane(0).GetData()[0] = subFormat == BT601 ? 16 : 0;
    }
    // The next picture is compared with this, so a run of pictures in one format converts the
    // colours once.
    m_cachedColorFormat = image.GetColorFormat();
}

void CmPrivacyMaskTransform::ApplySolidMethods(CmImage& image, const std::vector<MethodPtr>& methods)
{
    if (methods.empty())
        return;
    if (image.GetColorFormat() != m_cachedColorFormat)
        RefreshColorCache(image);
    const SmImageOrientation& orientation = image.GetAttributes().m_orientation;
    for (const MethodPtr& method : methods)
    {
        uint8_t bytes[3] = {0, 0, 0};
        const auto entry = std::find_if(m_colorCache.begin(), m_colorCache.end(),
                                        [&](const SmColorEntry& e) { return e.selector == method->GetSelector(); });
        if (entry != m_colorCache.end())
        {
            const ImImageMemoryAllocation& color = entry->convertedColor.Allocator();
            const uint64_t planes = color.GetNumberOfPlanes();
            // A colour in one plane gives its first three bytes, or a single one when a pixel has
            // one byte; with several planes each gives its first byte, up to three planes.
            if (planes < 2)
            {
                const auto& plane = color.GetPlane(0);
                bytes[0] = plane.GetData()[0];
                if (plane.GetBytesPerPixel() > 1)
                {
                    bytes[1] = plane.GetData()[1];
                    bytes[2] = plane.GetData()[2];
                }
            }
            else
                for (uint64_t p = 0; p < std::min<uint64_t>(planes, 3); ++p)
                    bytes[p] = color.GetPlane(p).GetData()[0];
        }
        // Turned once for the method and then scaled for each plane: with 16 columns the first
        // cell ends at pixel 120 in a plane 1920 wide and at 60 in one 960 wide.
        const SmOrientedCells cells = OrientedRectangles(m_settings, *method, orientation);
        for (uint64_t p = 0; p < image.Allocator().GetNumberOfPlanes(); ++p)
        {
            const auto& plane = image.Allocator().GetWriteablePlane(p);
            const std::unique_ptr<ImIPPDescriptor> descriptor =
                GetDescriptor(plane.GetPixelStride(), plane.GetBytesPerPixel());
            // Chroma planes take their own component alone.
            const uint8_t first = p == 0 ? bytes[0] : bytes[std::min<uint64_t>(p, 2)];
            const uint8_t second = p == 0 ? bytes[1] : 0;
            const uint8_t third = p == 0 ? bytes[2] : 0;
            for (const SmPixelRectangle& r : ToPixels(cells, plane.GetWidth(), plane.GetHeight()))
                descriptor->Set(first, second, third, 255, plane.GetPixelAddress(r.x, r.y), Step(plane), r.size);
        }
    }
}
} // namespace NmMediaProcessing
