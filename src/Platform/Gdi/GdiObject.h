#pragma once

#include "Platform/Gdi/Gdi.h"
#include "Platform/Gdi/GdiFont.h"

#include <cstdint>
#include <memory>
#include <vector>

// The objects behind the drawing stand-in's handles.
namespace NmPlatform
{
enum class EmGdiKind
{
    InformationContext,
    MemoryContext,
    Bitmap,
    Brush,
    Font,
    Palette,
};

struct SmGdiObject
{
    explicit SmGdiObject(EmGdiKind kind)
        : m_kind(kind)
    {
    }
    virtual ~SmGdiObject() = default;

    const EmGdiKind m_kind;
    bool m_stock = false;
    int m_selections = 0; // contexts holding the object; it cannot be deleted before they let go
};

namespace NmGdi
{
// Pixel memory of a bitmap: 24 bits (blue, green, red) or 32 bits (blue, green, red, unused, or
// red first with the bit-field masks); rows of four-byte granularity.
struct SmBitmap : SmGdiObject
{
    SmBitmap()
        : SmGdiObject(EmGdiKind::Bitmap)
    {
    }

    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    bool m_bottomUp = false;
    bool m_redFirst = false;
    uint64_t m_rowStride = 0;
    std::vector<uint8_t> m_memory;

    // Pixel (x, y) as drawn, whatever the order of the rows in memory; null outside.
    uint8_t* Pixel(int x, int y);
    void Put(int x, int y, COLORREF colour);
    COLORREF Get(int x, int y);
};

struct SmBrush : SmGdiObject
{
    explicit SmBrush(COLORREF colour)
        : SmGdiObject(EmGdiKind::Brush)
        , m_colour(colour)
    {
    }
    COLORREF m_colour;
};

struct SmFont : SmGdiObject
{
    explicit SmFont(std::unique_ptr<CmGdiFont> font)
        : SmGdiObject(EmGdiKind::Font)
        , m_font(std::move(font))
    {
    }
    std::unique_ptr<CmGdiFont> m_font;
};

struct SmPalette : SmGdiObject
{
    SmPalette()
        : SmGdiObject(EmGdiKind::Palette)
    {
    }
    std::vector<PALETTEENTRY> m_entries;
};

struct SmContext : SmGdiObject
{
    explicit SmContext(EmGdiKind kind)
        : SmGdiObject(kind)
    {
    }

    SmBitmap* m_bitmap = nullptr;
    SmBrush* m_brush = nullptr;
    SmFont* m_font = nullptr;
    SmPalette* m_palette = nullptr;
    int m_backgroundMode = OPAQUE;
    COLORREF m_textColour = 0;
};
} // namespace NmGdi
} // namespace NmPlatform
