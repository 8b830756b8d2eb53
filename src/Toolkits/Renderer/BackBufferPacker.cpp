/*
 * Lays out window images on shelves in back buffers and keeps track of the holes that removed
 * windows leave. A repack gathers windows, free areas and the placeholder cell into one list
 * sorted by height, tries ever narrower layouts, and creates a buffer only for the best one.
 * Positions are written during each try, buffer ids only once the buffer exists; until then
 * kNoBackBuffer marks a free area as not yet usable. Between repacks, PlaceInFreeArea uses up what
 * OnRemoveWindow adds.
 */
#include "Toolkits/Renderer/BackBufferPacker.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmToolkit
{
namespace
{
// Two pixels, one for each edge, as long as the padded side stays below MaximumSide: 8189 gives 2,
// while 8190 and above give 0.
constexpr int32_t Padding(int32_t side)
{
    return side + 2 < CmBackBufferPacker::MaximumSide ? 2 : 0;
}

constexpr bool IsPlaceholderArea(int32_t id, int32_t width, int32_t height)
{
    return id == 0 && width < 4 && height < 4;
}
} // namespace

bool CmBackBufferPacker::PlaceInFreeArea(SmSourceWindow& window, int32_t width, int32_t height)
{
    if (width == 3 && height == 3)
    {
        window.x = m_placeholderCell.left + 1;
        window.y = m_placeholderCell.top + 1;
        window.backBuffer = m_placeholderBackBuffer;
        return m_placeholderBackBuffer != kNoBackBuffer;
    }
    // Best fit: an exact match ends the search, otherwise the smallest area that holds the window
    // wins. The whole area is used up, so a 152 x 92 request removes a 202 x 102 hole entirely.
    auto chosen = m_freeAreas.end();
    int64_t chosenSize = 0;
    for (auto area = m_freeAreas.begin(); area != m_freeAreas.end(); ++area)
    {
        if (area->backBuffer == kNoBackBuffer)
            continue;
        const int32_t areaWidth = area->right - area->left;
        const int32_t areaHeight = area->bottom - area->top;
        if (areaWidth == width && areaHeight == height)
        {
            chosen = area;
            break;
        }
        const int64_t size = int64_t{areaWidth} * areaHeight;
        if (areaWidth >= width && areaHeight >= height && (chosen == m_freeAreas.end() || size < chosenSize))
        {
            chosen = area;
            chosenSize = size;
        }
    }
    if (chosen == m_freeAreas.end())
        return false;
    window.x = chosen->left + 1;
    window.y = chosen->top + 1;
    window.backBuffer = chosen->backBuffer;
    m_freeAreas.erase(chosen);
    return true;
}

// The requested extent counts only when it exceeds the image in both dimensions: a request of 400
// x 200 for a 320 x 240 image yields 320 x 240.
NmCommon::CmExtent<int32_t> CmBackBufferPacker::AreaExtent(const SmSourceWindow& window)
{
    const bool larger = window.requestedExtent.width > window.imageExtent.width &&
                        window.requestedExtent.height > window.imageExtent.height;
    return larger ? window.requestedExtent : window.imageExtent;
}

void CmBackBufferPacker::Repack(ImGraphicsContext& context, source_windows_t& windows)
{
    context.ReleaseBackBuffers();
    // A window the packing leaves out must not keep an id of the released buffers.
    for (auto& [id, window] : windows)
        window.backBuffer = kNoBackBuffer;
    PackIntoBackBuffers(context, CollectAreas(windows), windows);
}

void CmBackBufferPacker::OnRemoveWindow(ImGraphicsContext& context, const source_windows_t& windows, int32_t id)
{
    if (windows.size() == 1)
    {
        m_freeAreas.clear();
        m_placeholderBackBuffer = kNoBackBuffer;
        return;
    }
    const SmSourceWindow& window = windows.at(id);
    // Blank 1 x 1 images share the placeholder cell, so their place must not become a free area.
    if (!context.HasBackBuffer(window.backBuffer) || window.imageExtent.width < 2 || window.imageExtent.height < 2)
        return;
    const NmCommon::CmExtent<int32_t> extent = AreaExtent(window);
    m_freeAreas.push_back(
        {window.backBuffer, window.x - 1, window.y - 1, window.x + extent.width + 1, window.y + extent.height + 1});
    context.ClearRect({window.x, window.y, window.x + window.imageExtent.width, window.y + window.imageExtent.height},
                      window.backBuffer);
}

CmBackBufferPacker::pack_areas_t CmBackBufferPacker::CollectAreas(const source_windows_t& windows) const
{
    pack_areas_t areas;
    for (const auto& [id, window] : windows)
    {
        const NmCommon::CmExtent<int32_t> extent = AreaExtent(window);
        // One picture too large for any back buffer would stop every camera; it alone is not shown.
        if ((extent.width == 1 && extent.height == 1) || extent.width > MaximumSide || extent.height > MaximumSide)
            continue;
        areas.insert({id, extent.width, extent.height});
    }
    // Old holes are packed again as areas of their own and get new coordinates, since
    // PackAreasInto empties m_freeAreas and refills it.
    for (const SmFreeArea& area : m_freeAreas)
        areas.insert({0, area.right - area.left, area.bottom - area.top});
    areas.insert({0, m_placeholderCell.Width(), m_placeholderCell.Height()});
    return areas;
}

// Fills shelves from left to right and returns the extent used. A height of 0 tells the caller
// that the list is empty or that an area is wider than maximumWidth. Because areas come tallest
// first, the first one on a shelf sets its height.
NmCommon::CmExtent<int32_t> CmBackBufferPacker::PackAreasInto(const pack_areas_t& areas, int32_t maximumWidth,
                                                              source_windows_t& windows)
{
    m_freeAreas.clear();
    if (areas.empty())
        return {0, 0};
    int32_t shelfHeight = areas.begin()->height + Padding(areas.begin()->height);
    int32_t x = 0;
    int32_t shelfTop = 0;
    int32_t widest = 0;
    for (const SmPackArea& area : areas)
    {
        const int32_t paddedWidth = area.width + Padding(area.width);
        const int32_t paddedHeight = area.height + Padding(area.height);
        if (paddedWidth > MaximumSide || paddedHeight > MaximumSide)
            throw NmError::CmError(QM_LOCATION, "Failed to pack windows into back buffer: Insufficient video memory!");
        if (paddedWidth > maximumWidth)
            return {area.width, 0};
        if (x + paddedWidth > maximumWidth)
        {
            shelfTop += shelfHeight;
            shelfHeight = paddedHeight;
            x = 0;
        }
        if (area.id > 0)
        {
            SmSourceWindow& window = windows.at(area.id);
            window.x = x + Padding(area.width) / 2;
            window.y = shelfTop + Padding(area.height) / 2;
        }
        else if (IsPlaceholderArea(area.id, area.width, area.height))
            m_placeholderCell = {x, shelfTop, x + 3, shelfTop + 3};
        else
            m_freeAreas.push_back({kNoBackBuffer, x, shelfTop, x + area.width, shelfTop + area.height});
        x += paddedWidth;
        widest = std::max(widest, x);
    }
    return {widest, shelfTop + shelfHeight};
}

void CmBackBufferPacker::PackIntoBackBuffers(ImGraphicsContext& context, const pack_areas_t& areas,
                                             source_windows_t& windows)
{
    if (areas.empty())
        return;
    // The width of a single row holding everything, beyond which no layout needs to go; the 64-bit
    // sum is capped before it is narrowed.
    int64_t sum = 0;
    for (const SmPackArea& area : areas)
        sum += area.width + 2;
    const int32_t limit = static_cast<int32_t>(std::min<int64_t>(sum, MaximumSide));
    const NmCommon::CmExtent<int32_t> first = PackAreasInto(areas, limit, windows);
    if (first.width > limit || first.height > MaximumSide)
    {
        // Too tall for one buffer: dealing the sorted areas out in turn gives both halves a
        // similar mix of heights. The recursion ends because each half is smaller and a lone area
        // that passes the size check fits.
        pack_areas_t halves[2];
        size_t index = 0;
        for (const SmPackArea& area : areas)
            halves[index++ % 2].insert(area);
        PackIntoBackBuffers(context, halves[0], windows);
        PackIntoBackBuffers(context, halves[1], windows);
        return;
    }
    NmCommon::CmExtent<int32_t> best = first;
    // Each try allows one pixel less than the last layout really used, which skips widths that
    // would only repeat it. The search ends once an area no longer fits the width or the shelves
    // grow past MaximumSide.
    for (int32_t width = first.width - 1;;)
    {
        const NmCommon::CmExtent<int32_t> tried = PackAreasInto(areas, width, windows);
        if (tried.width > width || tried.height > MaximumSide || tried.height < 1)
            break;
        if (int64_t{tried.width} * tried.height < int64_t{best.width} * best.height)
            best = tried;
        width = tried.width - 1;
    }
    // The tries have overwritten the positions, the cell and m_freeAreas, so the best layout is
    // made again. Its used width suffices as the limit: areas that fitted before end within it,
    // and those that wrapped still wrap.
    PackAreasInto(areas, best.width, windows);

    const uint32_t backBuffer = context.CreateBackBuffer(best);
    for (const SmPackArea& area : areas)
    {
        if (area.id > 0)
            windows.at(area.id).backBuffer = backBuffer;
        else if (IsPlaceholderArea(area.id, area.width, area.height))
        {
            m_placeholderBackBuffer = backBuffer;
            // Windows with a 1 x 1 image were left out by CollectAreas and get their position and
            // buffer here.
            for (auto& [id, window] : windows)
                if (window.imageExtent.width == 1 && window.imageExtent.height == 1)
                {
                    window.x = m_placeholderCell.left + 1;
                    window.y = m_placeholderCell.top + 1;
                    window.backBuffer = backBuffer;
                }
        }
        else
        {
            // An area carries no link to its m_freeAreas entry, so the two are matched by size;
            // entries of equal size are interchangeable, and each is claimed once.
            for (SmFreeArea& free : m_freeAreas)
                if (free.backBuffer == kNoBackBuffer && free.right - free.left == area.width &&
                    free.bottom - free.top == area.height)
                {
                    free.backBuffer = backBuffer;
                    break;
                }
        }
    }
}
} // namespace NmToolkit
