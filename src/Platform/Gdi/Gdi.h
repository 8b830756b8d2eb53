#pragma once

#include <cstdint>

// The drawing calls the image library makes to paint text into pictures, in the shape of the
// graphics interface it was written for: device contexts, bitmaps in memory, brushes, fonts and
// palettes behind handles. Failures return a null handle or 0 and set the last error
// (Platform/LastError). Text is drawn with FreeType from the fonts fontconfig knows, always
// without smoothing, so every painted pixel is the text colour or what was there before. The
// display is a true-colour one of 32 bits per pixel (the test seam changes that) without a
// palette, so the palette calls exist but change nothing. Drawing is synchronous. A handle is
// used by one thread at a time; creating and deleting handles is safe from any thread.
namespace NmPlatform
{
struct SmGdiObject;
using HGDIOBJ = SmGdiObject*;
using HDC = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HPALETTE = HGDIOBJ;
using COLORREF = uint32_t; // 0x00BBGGRR

constexpr COLORREF MakeColorRef(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<COLORREF>(red) | static_cast<COLORREF>(green) << 8 | static_cast<COLORREF>(blue) << 16;
}

struct RECT
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct BITMAPINFOHEADER
{
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; // positive: rows bottom-up; negative: top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct RGBQUAD
{
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

// With BI_BITFIELDS the three colour entries hold the red, green and blue masks.
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[3];
};

struct PALETTEENTRY
{
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct LOGPALETTE
{
    uint16_t palVersion;
    uint16_t palNumEntries; // at most 256
    PALETTEENTRY palPalEntry[256];
};

// GetDeviceCaps indices and raster capabilities.
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int RASTERCAPS = 38;
constexpr int RC_BITBLT = 0x1;
constexpr int RC_BITMAP64 = 0x8;
constexpr int RC_DI_BITMAP = 0x80;
constexpr int RC_PALETTE = 0x100;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint8_t PC_NOCOLLAPSE = 4;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;

constexpr uint32_t DEFAULT_CHARSET = 1;
constexpr uint32_t NONANTIALIASED_QUALITY = 3;

// Contexts. Only the display ("DISPLAY") has an information context; a compatible context is a
// memory context holding a 1 x 1 stock bitmap until another is selected.
HDC CreateICA(const char* driver, const char* device, const char* port, const void* mode);
HDC CreateCompatibleDC(HDC context);
int DeleteDC(HDC context);
int GetDeviceCaps(HDC context, int index);
// Bitmaps, brushes and fonts; returns the object it replaces. A bitmap is selected into one
// memory context at a time.
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
// Refuses an object that is selected into a context; stock objects stay.
int DeleteObject(HGDIOBJ object);
int GdiFlush();

// 24 or 32 bits per pixel; BI_BITFIELDS only at 32 bits with the masks of either byte order.
// Rows of four-byte granularity, zeroed.
HBITMAP CreateDIBSection(HDC context, const BITMAPINFO* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset);
// A device bitmap of one plane and 24 or 32 bits per pixel; `bits` must be null.
HBITMAP CreateBitmap(int width, int height, uint32_t planes, uint32_t bitsPerPixel, const void* bits);
// SRCCOPY between the bitmaps of two memory contexts, clipped to both.
int BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, uint32_t operation);
// Reads rows of a bitmap not selected into any context as 24-bit BI_RGB rows (bottom-up, or
// top-down for a negative height); returns the number of rows copied.
int GetDIBits(HDC context, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
              uint32_t usage);

HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC context, const RECT* rect, HBRUSH brush);
COLORREF GetNearestColor(HDC context, COLORREF colour);
int SetBkMode(HDC context, int mode);
COLORREF SetTextColor(HDC context, COLORREF colour);
int OffsetRect(RECT* rect, int dx, int dy);

// The face goes through fontconfig (empty or null: the default sans, an unknown one its best
// match). A positive height is the cell height (ascent + descent), a negative one the
// character height, 0 the default of 16.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, uint32_t italic,
                  uint32_t underline, uint32_t strikeOut, uint32_t charSet, uint32_t outputPrecision,
                  uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily, const char* face);
// Draws the text in the context's font (DejaVu Sans of cell height 16 when none is selected)
// and text colour at the top left of the rectangle, clipped to it; a transparent background
// leaves the pixels between the strokes. Lines end at line ends and, with DT_WORDBREAK, at
// blanks before a word that would pass the right edge (a word wider than the rectangle stays
// whole). DT_CALCRECT only measures: right and bottom become the widest line and the lines
// times the cell height. Prefix characters are never interpreted. Returns the text's height.
int DrawTextW(HDC context, const char16_t* text, int count, RECT* rect, uint32_t format);

HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC context, HPALETTE palette, int forceBackground);
uint32_t RealizePalette(HDC context);
} // namespace NmPlatform
