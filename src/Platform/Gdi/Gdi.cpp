/*
 * Emulates a small part of GDI in memory: handles stand for registered objects, and drawing writes
 * straight into a bitmap's bytes. A call looks up its handles, checks its arguments, gives an
 * injected failure its chance, and then works on the objects found. Contexts hold one slot for
 * each kind of object, and a count on each object that is not stock tells how many slots hold it;
 * deletion and bitmap selection depend on that count. Pixel access goes through SmBitmap, which
 * hides row order and channel order from the callers.
 */
#include "Platform/Gdi/Gdi.h"

#include "Platform/Gdi/GdiFaults.h"
#include "Platform/Gdi/GdiRegistry.h"
#include "Platform/LastError/LastError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>

namespace NmPlatform
{
using namespace NmGdi;

namespace
{
// Keeps a bitmap's memory bounded: the system refuses bitmaps it cannot back either.
constexpr int64_t kMaximumBitmapBytes = int64_t(1) << 30;

// Returns false so that functions with an int result can report failure in one statement, as 0.
bool Fail(uint32_t code)
{
    SetLastError(code);
    return false;
}

// An injected failure looks like a lack of memory. Callers ask only after their handle checks, so
// a bad handle is reported as such and not as the injected failure.
bool Injected(EmGdiCall call)
{
    if (!CmGdiFaults::Fails(call))
        return false;
    SetLastError(ErrorNotEnoughMemory);
    return true;
}

// Rows are padded to whole 32-bit units, as in a DIB: 3 pixels of 24 bits are 72 bits, (72 + 31) /
// 32 = 3 units, or 12 bytes.
uint64_t RowStride(int width, int bitsPerPixel)
{
    return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

std::unique_ptr<SmBitmap> NewBitmap(int width, int height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    const uint64_t rowStride = RowStride(width, bitsPerPixel);
    if (static_cast<int64_t>(rowStride) * height > kMaximumBitmapBytes)
    {
        SetLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    auto bitmap = std::make_unique<SmBitmap>();
    bitmap->m_width = width;
    bitmap->m_height = height;
    bitmap->m_bitsPerPixel = bitsPerPixel;
    bitmap->m_rowStride = rowStride;
    // A new bitmap is all zeros, so it starts black and its padding has a defined value.
    bitmap->m_memory.assign(rowStride * static_cast<uint64_t>(height), 0);
    return bitmap;
}

// With BI_BITFIELDS the colour table holds the channel masks as 32-bit numbers, so the bytes of an
// entry are copied into one.
uint32_t Mask(const BITMAPINFO& info, int i)
{
    uint32_t mask = 0;
    std::memcpy(&mask, &info.bmiColors[i], sizeof(mask));
    return mask;
}

// Selects `object` into the context's slot of its kind and gives the one it replaces.
template <typename T> HGDIOBJ Exchange(T*& slot, T* object)
{
    // The old object is released before the new one is counted, so selecting the same object again
    // takes its count from 1 to 0 and back to 1. The caller gets the old object to put back later.
    T* previous = slot;
    // Stock objects are shared by every context and never counted.
    if (previous != nullptr && !previous->m_stock)
        --previous->m_selections;
    slot = object;
    if (!object->m_stock)
        ++object->m_selections;
    return previous;
}
} // namespace

namespace NmGdi
{
// Gives null outside the bitmap, which is how drawing gets clipped. In a bottom-up bitmap of
// height 10, y = 0 is memory row 9 and y = 9 is row 0.
uint8_t* SmBitmap::Pixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return nullptr;
    const uint64_t row = static_cast<uint64_t>(m_bottomUp ? m_height - 1 - y : y);
    return m_memory.data() + row * m_rowStride + static_cast<uint64_t>(x) * static_cast<uint64_t>(m_bitsPerPixel / 8);
}

// A COLORREF has red in its lowest byte: 0x00332211 is red 0x11, green 0x22, blue 0x33, stored as
// 33 22 11, or as 11 22 33 when red comes first.
void SmBitmap::Put(int x, int y, COLORREF colour)
{
    uint8_t* pixel = Pixel(x, y);
    if (pixel == nullptr)
        return;
    const uint8_t red = static_cast<uint8_t>(colour);
    const uint8_t green = static_cast<uint8_t>(colour >> 8);
    const uint8_t blue = static_cast<uint8_t>(colour >> 16);
    pixel[0] = m_redFirst ? red : blue;
    pixel[1] = green;
    pixel[2] = m_redFirst ? blue : red;
    if (m_bitsPerPixel == 32)
        pixel[3] = 0;
}

COLORREF SmBitmap::Get(int x, int y)
{
    const uint8_t* pixel = Pixel(x, y);
    // Black is also a valid colour, so a caller that must know whether the pixel exists has to ask
    // Pixel.
    if (pixel == nullptr)
        return 0;
    return m_redFirst ? MakeColorRef(pixel[0], pixel[1], pixel[2]) : MakeColorRef(pixel[2], pixel[1], pixel[0]);
}
} // namespace NmGdi

HDC CreateICA(const char* driver, const char* device, const char* port, const void* mode)
{
    static_cast<void>(device);
    static_cast<void>(port);
    static_cast<void>(mode);
    if (driver == nullptr || std::string(driver) != "DISPLAY")
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    if (Injected(EmGdiCall::CreateICA))
        return nullptr;
    return Register(std::make_unique<SmContext>(EmGdiKind::InformationContext));
}

HDC CreateCompatibleDC(HDC context)
{
    // A null context is allowed, but a handle that is given must be known.
    if (context != nullptr && FindContext(context) == nullptr)
        return nullptr;
    if (Injected(EmGdiCall::CreateCompatibleDC))
        return nullptr;
    auto memory = std::make_unique<SmContext>(EmGdiKind::MemoryContext);
    // The stock objects fill the slots so that drawing has a bitmap and the first selection has
    // something to return. The font is left to SelectObject.
    memory->m_bitmap = StockBitmap();
    memory->m_brush = StockBrush();
    memory->m_palette = StockPalette();
    return Register(std::move(memory));
}

// Without the release, the objects would keep counting as selected after the context is gone, and
// DeleteObject would go on refusing them.
int DeleteDC(HDC context)
{
    SmContext* found = FindContext(context);
    if (found == nullptr)
        return 0;
    // What stays selected is released from the context, as the system does.
    for (SmGdiObject* selected :
         std::initializer_list<SmGdiObject*>{found->m_bitmap, found->m_brush, found->m_font, found->m_palette})
        if (selected != nullptr && !selected->m_stock)
            --selected->m_selections;
    return Unregister(context) ? 1 : 0;
}

int GetDeviceCaps(HDC context, int index)
{
    if (FindContext(context) == nullptr)
        return 0;
    return CmGdiFaults::DeviceCaps(index);
}

HGDIOBJ SelectObject(HDC context, HGDIOBJ object)
{
    SmContext* found = FindContext(context);
    SmGdiObject* selected = Find(object);
    if (found == nullptr || selected == nullptr)
        return nullptr;
    if (Injected(EmGdiCall::SelectObject))
        return nullptr;
    switch (selected->m_kind)
    {
    case EmGdiKind::Bitmap:
    {
        auto* bitmap = static_cast<SmBitmap*>(selected);
        // Only a memory context takes a bitmap, and a bitmap that is not stock can be in one
        // context at a time. Selecting it again where it already is stays allowed.
        if (found->m_kind != EmGdiKind::MemoryContext ||
            (!bitmap->m_stock && bitmap->m_selections > 0 && found->m_bitmap != bitmap))
        {
            SetLastError(ErrorInvalidParameter);
            return nullptr;
        }
        return Exchange(found->m_bitmap, bitmap);
    }
    case EmGdiKind::Brush: return Exchange(found->m_brush, static_cast<SmBrush*>(selected));
    case EmGdiKind::Font:
        // The stock font is opened only when fonts come into play.
        if (found->m_font == nullptr)
            found->m_font = StockFont();
        // With the slot filled above, the caller gets a font back; a null result would read as a
        // failure.
        return Exchange(found->m_font, static_cast<SmFont*>(selected));
    // Palettes end up here as well, since they are selected through SelectPalette.
    default: SetLastError(ErrorInvalidParameter); return nullptr;
    }
}

int DeleteObject(HGDIOBJ object)
{
    SmGdiObject* found = Find(object);
    if (found == nullptr)
        return 0;
    // Contexts have to go through DeleteDC, which releases what they hold. An object still
    // selected is refused, because a context slot would be left pointing at it.
    if (found->m_kind == EmGdiKind::InformationContext || found->m_kind == EmGdiKind::MemoryContext ||
        (!found->m_stock && found->m_selections > 0))
    {
        SetLastError(ErrorInvalidParameter);
        return 0;
    }
    return Unregister(object) ? 1 : 0;
}

int GdiFlush()
{
    // Drawing is finished when each call returns, so nothing waits to be flushed.
    return 1;
}

HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset)
{
    // Cleared before the first check, so each failure leaves the caller with a null pointer.
    if (bits != nullptr)
        *bits = nullptr;
    if (context != nullptr && FindContext(context) == nullptr)
        return nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr || offset != 0)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    bool redFirst = false;
    // INT32_MIN is refused because its absolute value does not fit in an int, and the height is
    // passed through abs below.
    if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biHeight == 0 ||
        header.biHeight == INT32_MIN)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    if (header.biCompression == BI_BITFIELDS && header.biBitCount == 32)
    {
        const uint32_t red = Mask(*info, 0);
        const uint32_t green = Mask(*info, 1);
        const uint32_t blue = Mask(*info, 2);
        // Two mask orders are accepted. A red mask of 0x000000FF puts red in the first byte on a
        // little-endian machine; the other order matches the layout of BI_RGB.
        redFirst = red == 0x000000FF && green == 0x0000FF00 && blue == 0x00FF0000;
        if (!redFirst && !(red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF))
        {
            SetLastError(ErrorInvalidParameter);
            return nullptr;
        }
    }
    else if (header.biCompression != BI_RGB)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    if (Injected(EmGdiCall::CreateDIBSection))
        return nullptr;
    std::unique_ptr<SmBitmap> bitmap = NewBitmap(header.biWidth, std::abs(header.biHeight), header.biBitCount);
    if (bitmap == nullptr)
        return nullptr;
    // The sign gives the row order: 100 is a bottom-up bitmap of 100 rows, and -100 a top-down one
    // of the same size.
    bitmap->m_bottomUp = header.biHeight > 0;
    bitmap->m_redFirst = redFirst;
    // Taken before the bitmap is moved away. The move passes on only the pointer to the object, so
    // the address stays valid for as long as the bitmap lives, and what the caller writes there is
    // what later calls read.
    uint8_t* memory = bitmap->m_memory.data();
    HBITMAP handle = Register(std::move(bitmap));
    if (handle != nullptr && bits != nullptr)
        *bits = memory;
    return handle;
}

HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel, const void* bits)
{
    // Initial pixels are not supported, so the bitmap starts out zeroed.
    if (planes != 1 || bits != nullptr)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    if (Injected(EmGdiCall::CreateBitmap))
        return nullptr;
    std::unique_ptr<SmBitmap> bitmap = NewBitmap(width, height, static_cast<int>(bitsPerPixel));
    return bitmap == nullptr ? nullptr : Register(std::move(bitmap));
}

int BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t operation)
{
    SmContext* to = FindMemoryContext(target);
    SmContext* from = FindMemoryContext(source);
    if (to == nullptr || from == nullptr)
        return 0;
    if (operation != SRCCOPY)
        return Fail(ErrorInvalidParameter);
    // A memory context has a bitmap from its creation, so neither pointer needs a check here.
    SmBitmap& in = *from->m_bitmap;
    SmBitmap& out = *to->m_bitmap;
    // Bitmaps of one layout copy their pixels whole, the unused fourth byte too.
    const bool sameLayout = in.m_bitsPerPixel == out.m_bitsPerPixel && in.m_redFirst == out.m_redFirst;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const uint8_t* pixel = in.Pixel(sourceX + column, sourceY + row);
            uint8_t* target = out.Pixel(x + column, y + row);
            // Pixels outside either bitmap are skipped one by one, so with x = -2 the first two
            // columns are dropped and the others still land in the right place. A size of zero or
            // less copies nothing and succeeds.
            if (pixel == nullptr || target == nullptr)
                continue;
            if (sameLayout)
                std::memcpy(target, pixel, static_cast<size_t>(in.m_bitsPerPixel / 8));
            else
                out.Put(x + column, y + row, in.Get(sourceX + column, sourceY + row));
        }
    return 1;
}

int GetDIBits(HDC context, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info, uint32_t usage)
{
    SmBitmap* found = FindBitmap(bitmap);
    if (FindContext(context) == nullptr || found == nullptr)
        return 0;
    // The bitmap must not be selected into any context while its bits are read.
    if (found->m_selections > 0 || info == nullptr || bits == nullptr || usage != DIB_RGB_COLORS)
        return Fail(ErrorInvalidParameter);
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biBitCount != 24 || header.biCompression != BI_RGB ||
        header.biWidth != found->m_width || header.biHeight == 0 || header.biHeight == INT32_MIN)
        return Fail(ErrorInvalidParameter);
    if (Injected(EmGdiCall::GetDIBits))
        return 0;
    const bool topDown = header.biHeight < 0;
    const int height = std::min(std::abs(header.biHeight), found->m_height);
    const uint64_t rowStride = RowStride(found->m_width, 24);
    int copied = 0;
    // Line i of the output counts from the bottom of the picture, as in a bottom-up DIB.
    for (uint64_t line = start; line < static_cast<uint64_t>(start) + lines && line < static_cast<uint64_t>(height);
         ++line)
    {
        const int y = height - 1 - static_cast<int>(line);
        uint8_t* out = static_cast<uint8_t*>(bits) + (topDown ? static_cast<uint64_t>(y) : line - start) * rowStride;
        // Only the pixels are written: at a width of 3 that is 9 of the row's 12 bytes, and the
        // padding keeps what the caller had there.
        for (int x = 0; x < found->m_width; ++x)
        {
            const COLORREF colour = found->Get(x, y);
            out[3 * x] = static_cast<uint8_t>(colour >> 16);
            out[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(colour);
        }
        ++copied;
    }
    return copied;
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    if (Injected(EmGdiCall::CreateSolidBrush))
        return nullptr;
    // The top byte is dropped, so the stored colour holds its three channels only.
    return Register(std::make_unique<SmBrush>(colour & 0x00FFFFFF));
}

int FillRect(HDC context, const RECT* rect, HBRUSH brush)
{
    SmContext* found = FindContext(context);
    SmGdiObject* fill = Find(brush);
    if (found == nullptr || fill == nullptr)
        return 0;
    if (rect == nullptr || fill->m_kind != EmGdiKind::Brush)
        return Fail(ErrorInvalidParameter);
    if (Injected(EmGdiCall::FillRect))
        return 0;
    // An information context has no bitmap, so the fill succeeds without drawing.
    if (found->m_bitmap == nullptr)
        return 1;
    SmBitmap& bitmap = *found->m_bitmap;
    const COLORREF colour = static_cast<SmBrush*>(fill)->m_colour;
    // The right and bottom edges are exclusive, and the rectangle is cut to the bitmap: left -5
    // and right 10 on a width of 8 fill columns 0 to 7. The brush passed in is used, not the one
    // selected.
    for (int y = std::max(0, rect->top); y < std::min(bitmap.m_height, rect->bottom); ++y)
        for (int x = std::max(0, rect->left); x < std::min(bitmap.m_width, rect->right); ++x)
            bitmap.Put(x, y, colour);
    return 1;
}

COLORREF GetNearestColor(HDC context, COLORREF colour)
{
    if (FindContext(context) == nullptr)
        return 0xFFFFFFFF;
    return colour & 0x00FFFFFF;
}

int SetBkMode(HDC context, int mode)
{
    SmContext* found = FindContext(context);
    if (found == nullptr)
        return 0;
    if (mode != TRANSPARENT && mode != OPAQUE)
        return Fail(ErrorInvalidParameter);
    // Gives the previous mode, so that a caller can restore it.
    return std::exchange(found->m_backgroundMode, mode);
}

COLORREF SetTextColor(HDC context, COLORREF colour)
{
    SmContext* found = FindContext(context);
    if (found == nullptr)
        return 0xFFFFFFFF;
    return std::exchange(found->m_textColour, colour & 0x00FFFFFF);
}

int OffsetRect(RECT* rect, int dx, int dy)
{
    if (rect == nullptr)
        return 0;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return 1;
}

HPALETTE CreatePalette(const LOGPALETTE* palette)
{
    if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
        palette->palNumEntries > 256)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    if (Injected(EmGdiCall::CreatePalette))
        return nullptr;
    auto created = std::make_unique<SmPalette>();
    // The entries are copied, so the caller may free its structure after the call.
    created->m_entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return Register(std::move(created));
}

HPALETTE SelectPalette(HDC context, HPALETTE palette, int forceBackground)
{
    // Accepted for the signature only; it has no effect on the selection.
    static_cast<void>(forceBackground);
    SmContext* found = FindContext(context);
    SmGdiObject* selected = Find(palette);
    if (found == nullptr || selected == nullptr)
        return nullptr;
    if (selected->m_kind != EmGdiKind::Palette)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    return Exchange(found->m_palette, static_cast<SmPalette*>(selected));
}

uint32_t RealizePalette(HDC context)
{
    // A true-colour display maps no palette entries.
    return FindContext(context) == nullptr ? 0xFFFFFFFF : 0;
}
} // namespace NmPlatform
