#pragma once

#include "Toolkits/Renderer/Extent.h"
#include "Toolkits/Renderer/GraphicsContext.h"
#include "Toolkits/Renderer/SourceRenderer.h"

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace NmToolkit
{
constexpr uint32_t kNoBackBuffer = 9999999;

// One source's window: where its image lies in which back buffer.
struct SmSourceWindow
{
    std::shared_ptr<ImSourceRenderer> renderer;
    NmCommon::CmExtent<int32_t> requestedExtent;
    NmCommon::CmExtent<int32_t> imageExtent; // the allocated extent of the last image drawn
    int32_t x = 0;                           // the image's top-left corner in its back buffer
    int32_t y = 0;
    uint32_t backBuffer = kNoBackBuffer;
};

using source_windows_t = std::unordered_map<int32_t, SmSourceWindow>;

// A rectangle of a back buffer no window uses.
struct SmFreeArea
{
    uint32_t backBuffer = kNoBackBuffer;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const SmFreeArea&) const = default;
};

// Places the windows' images in back buffers of at most MaximumSide pixels a side, each with a
// pixel of padding around it: a shelf packer, tallest first, that looks for the narrowest layout
// of least area and splits the windows over more back buffers when they do not fit one. Between
// repacks an image that changes size goes into a free area, and a blank 1 x 1 image into the
// 3 x 3 placeholder cell. Used by the composite renderer's thread alone.
class CmBackBufferPacker
{
public:
    static constexpr int32_t MaximumSide = 8192;

    // A window with an image of `width` x `height` padded: true when a free area (or the
    // placeholder cell, for 3 x 3) took it.
    bool PlaceInFreeArea(SmSourceWindow& window, int32_t width, int32_t height);
    // Releases the back buffers and packs every window anew. A window larger than MaximumSide
    // in a dimension is left out, with no back buffer.
    void Repack(ImGraphicsContext& context, source_windows_t& windows);
    // Before a window goes: its place becomes a free area and is cleared; the last window
    // takes the free areas and the placeholder with it.
    void OnRemoveWindow(ImGraphicsContext& context, const source_windows_t& windows, int32_t id);

    const std::vector<SmFreeArea>& FreeAreas() const { return m_freeAreas; }
    uint32_t PlaceholderBackBuffer() const { return m_placeholderBackBuffer; }
    const SmRenderRect& PlaceholderCell() const { return m_placeholderCell; }

private:
    struct SmPackArea
    {
        int32_t id = 0; // 0 for an area that is no window
        int32_t width = 0;
        int32_t height = 0;
    };
    struct SmTallestFirst
    {
        bool operator()(const SmPackArea& a, const SmPackArea& b) const { return a.height > b.height; }
    };
    using pack_areas_t = std::multiset<SmPackArea, SmTallestFirst>;

    static NmCommon::CmExtent<int32_t> AreaExtent(const SmSourceWindow& window);
    pack_areas_t CollectAreas(const source_windows_t& windows) const;
    NmCommon::CmExtent<int32_t> PackAreasInto(const pack_areas_t& areas, int32_t maximumWidth,
                                              source_windows_t& windows);
    void PackIntoBackBuffers(ImGraphicsContext& context, const pack_areas_t& areas, source_windows_t& windows);

    std::vector<SmFreeArea> m_freeAreas;
    uint32_t m_placeholderBackBuffer = kNoBackBuffer;
    SmRenderRect m_placeholderCell;
};
} // namespace NmToolkit
