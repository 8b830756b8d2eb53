/*
 * Paints text in white over a black copy shifted by one pixel, on a key-coloured background, and
 * wraps the picture in a colour-key overlay. UpdateImageOverlay drives the work: it settles the
 * font, tries to paint, lets EnsureTextImage grow the text image when the text does not fit, and
 * paints again. m_context decides the route: with a context the text goes straight into the DIB
 * section, without one it goes through a temporary bitmap whose rows are copied. Both routes clear
 * only m_paintedWidth x m_paintedHeight, so that area must cover whatever was painted last.
 */
#include "MediaProcessing/Image/TextOverlayOS.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/ColorKeyOverlay.h"
#include "MediaProcessing/Image/ImageCrop.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Common/SystemError.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmError::CmIntegrityError;
using NmError::CmSystemError;

namespace
{
using CmContextHandle = CmWindowsGDIAllocator::CmContextHandle;
using CmObjectHandle = CmWindowsGDIAllocator::CmObjectHandle;

constexpr COLORREF kBackground = MakeColorRef(127, 127, 127);
// Measuring and drawing share the word-break rule, so the lines break at the same places in both.
// DT_NOPREFIX makes an ampersand print as itself instead of underlining the next character.
constexpr uint32_t kMeasureFormat = DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX;
constexpr uint32_t kDrawFormat = DT_WORDBREAK | DT_NOPREFIX;

int32_t ToCoordinate(uint64_t value)
{
    // Drawing coordinates are signed 32-bit numbers. Without the clamp a size of 2147483648 would
    // turn into a negative coordinate.
    return static_cast<int32_t>(std::min<uint64_t>(value, INT32_MAX));
}

// Deselects and deletes a palette after one painting attempt.
class CmPaletteScope
{
public:
    // Takes ownership of the palette. When the selection fails, m_palette is already constructed,
    // so the throw still deletes it. m_palette must stay declared before m_previous, whose
    // initializer reads it.
    CmPaletteScope(HDC context, HPALETTE palette)
        : m_context(context)
        , m_palette(palette)
        , m_previous(SelectPalette(context, m_palette.Get(), 0))
    {
        if (m_previous == nullptr)
            throw CmSystemError(QM_LOCATION, "Unable to acquire resource");
        RealizePalette(context);
    }
    // The body puts the previous palette back before the member m_palette is destroyed, so the
    // palette is no longer selected when it is deleted.
    ~CmPaletteScope() { SelectPalette(m_context, m_previous, 0); }
    CmPaletteScope(const CmPaletteScope&) = delete;
    CmPaletteScope& operator=(const CmPaletteScope&) = delete;

private:
    HDC m_context;
    CmObjectHandle m_palette;
    HPALETTE m_previous;
};

// Gives shadow, background and text an entry each. PC_NOCOLLAPSE asks for separate system entries
// instead of a match with existing ones, which keeps the grey apart from black and white.
LOGPALETTE TextPalette()
{
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    palette.palNumEntries = 3;
    palette.palPalEntry[0] = {0, 0, 0, PC_NOCOLLAPSE};
    palette.palPalEntry[1] = {127, 127, 127, PC_NOCOLLAPSE};
    palette.palPalEntry[2] = {255, 255, 255, PC_NOCOLLAPSE};
    return palette;
}
} // namespace

CmTextOverlayOS::CmTextOverlayOS(const SmOverlayParameters& parameters)
    : CmBaseOverlayTransformation(parameters)
{
    // The first painting measures in this tiny image's context, so it has to exist before
    // UpdateImageOverlay runs.
    EnsureTextImage(1, 1);
}

CmTextOverlayOS::~CmTextOverlayOS() = default;

void CmTextOverlayOS::EnsureTextImage(uint64_t width, uint64_t height)
{
    if (!m_textImage.IsValid())
    {
        try
        {
            const color_format_t format = CmWindowsGDIAllocator::GetRecommendedColorFormat();
            m_textImage.AttachAllocator(std::make_unique<CmWindowsGDIAllocator>());
            m_textImage.Allocate(width, height, format, m_textImage.GetAlignment());
        }
        catch (const CmVideoProcessingError&)
        {
            m_textImage.Allocate(width, height, BGR24, 4);
        }
    }
    // Cropping keeps the present memory. Both dimensions must fit: 50 x 33 wanted from 161 x 17
    // leads to a new allocation of 50 x 33.
    if (width <= m_textImage.GetWidth() && height <= m_textImage.GetHeight())
        CmImageCrop(0, 0, width, height).Execute(m_textImage);
    else
    {
        try
        {
            m_textImage.Allocate(width, height, m_textImage.GetColorFormat(), m_textImage.GetAlignment());
        }
        catch (const CmVideoProcessingError&)
        {
            m_textImage.AttachAllocator(std::make_unique<CmReferenceCountingImageAllocator>());
            m_textImage.Allocate(width, height, BGR24, 4);
        }
    }
    // The DIB section stores its rows bottom-up. A text image that left it (heap memory) has no
    // context to paint into and its rows in the shown order.
    SmImageOrientation orientation;
    // Looked up again after every size change, because a new allocation or a move to heap memory
    // leaves the earlier handle out of date.
    m_context = nullptr;
    if (const auto* drawable = dynamic_cast<const CmWindowsGDIAllocator*>(&m_textImage.Allocator()))
    {
        m_context = drawable->GetHandle();
        orientation.m_flipped = true;
    }
    m_textImage.GetAttributes().m_orientation = orientation;
    // The whole picture counts as painted now, so the next PaintText fills all of it with the
    // background.
    m_paintedWidth = width;
    m_paintedHeight = height;
}

bool CmTextOverlayOS::PaintText(HDC context, const std::string& text, uint64_t wrapWidth, uint64_t& width,
                                uint64_t& height)
{
    // The display may not have the exact grey, so the colour it really paints becomes the key. A
    // COLORREF holds red in the lowest byte, then green, then blue.
    const COLORREF key = GetNearestColor(context, kBackground);
    m_keyRed = static_cast<uint8_t>(key);
    m_keyGreen = static_cast<uint8_t>(key >> 8);
    m_keyBlue = static_cast<uint8_t>(key >> 16);
    {
        const CmObjectHandle brush(CreateSolidBrush(key));
        const RECT background{0, 0, ToCoordinate(m_paintedWidth), ToCoordinate(m_paintedHeight)};
        if (FillRect(context, &background, brush.Get()) == 0)
            throw CmSystemError(QM_LOCATION, "Unable to initialize text background");
    }

    const std::u16string wide = NmCommon::ToUtf16(text);
    // DrawTextW takes an int count of UTF-16 units; the clamp limits it to 1073741823.
    const uint64_t bytes = std::min<uint64_t>(wide.size() * 2, INT32_MAX);
    const int count = static_cast<int>(bytes / 2);

    // Puts the earlier font back on every way out, including a throw. Without m_font the context's
    // own font is used.
    std::optional<CmWindowsGDIAllocator::CmReselectScope> fontScope;
    if (m_font)
        fontScope.emplace(context, SelectObject(context, m_font->Get()));

    RECT rect{0, 0, ToCoordinate(wrapWidth), ToCoordinate(height)};
    if (DrawTextW(context, wide.c_str(), count, &rect, kMeasureFormat) != 0)
    {
        // The extra column and row hold the shadow: a text measured as 60 x 16 needs 61 x 17. The
        // caller gets this size even when the result is false and can grow the image to it.
        const uint64_t neededWidth = static_cast<uint64_t>(std::max(rect.right, 0)) + 1;
        const uint64_t neededHeight = static_cast<uint64_t>(std::max(rect.bottom, 0)) + 1;
        const bool fits = neededWidth <= width && neededHeight <= height;
        width = neededWidth;
        height = neededHeight;
        if (!fits)
            return false;
    }

    // Remembers the new extent for the next background fill. Pixels outside it already have the
    // background colour, from this fill or an earlier one.
    m_paintedWidth = width;
    m_paintedHeight = height;
    const int mode = SetBkMode(context, TRANSPARENT);
    const COLORREF colour = SetTextColor(context, MakeColorRef(0, 0, 0));
    // With 61 x 17 the shadow goes into 1,1 to 61,17 and the white text into 0,0 to 60,16. Both
    // are 60 wide, as measured, so they wrap alike. White comes second, so that strokes cover the
    // shadow where they meet.
    rect = RECT{1, 1, ToCoordinate(width), ToCoordinate(height)};
    DrawTextW(context, wide.c_str(), count, &rect, kDrawFormat);
    OffsetRect(&rect, -1, -1);
    SetTextColor(context, MakeColorRef(255, 255, 255));
    DrawTextW(context, wide.c_str(), count, &rect, kDrawFormat);
    SetTextColor(context, colour);
    SetBkMode(context, mode);
    return true;
}

void CmTextOverlayOS::PaintText(const std::string& text, uint64_t wrapWidth, CmImage& textImage)
{
    uint64_t width = textImage.GetWidth();
    uint64_t height = textImage.GetHeight();
    CmContextHandle memory = []
    {
        const CmContextHandle display(CreateICA("DISPLAY", nullptr, nullptr, nullptr));
        return CmContextHandle(CreateCompatibleDC(display.Get()));
    }();
    const int planes = GetDeviceCaps(memory.Get(), PLANES);
    const int bitsPerPixel = GetDeviceCaps(memory.Get(), BITSPIXEL);

    // The first attempt may only find out the size; the second has a bitmap of that size. A text
    // that still does not fit ends in the integrity error below the loop.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The bitmap has the text image's size; the painting may need less of it.
        const uint64_t bitmapWidth = width;
        const CmObjectHandle bitmap(CreateBitmap(ToCoordinate(width), ToCoordinate(height),
                                                 static_cast<uint32_t>(planes), static_cast<uint32_t>(bitsPerPixel),
                                                 nullptr));
        // The palette stays selected until the rows have been read.
        std::optional<CmPaletteScope> paletteScope;
        bool painted = false;
        {
            const HGDIOBJ previous = SelectObject(memory.Get(), bitmap.Get());
            if (previous == nullptr)
                throw CmSystemError(QM_LOCATION, "Unable to acquire resource");
            // Deselects the bitmap at the end of this block, because GetDIBits requires a bitmap
            // that is not selected into a context.
            const CmWindowsGDIAllocator::CmReselectScope bitmapScope(memory.Get(), previous);
            if ((GetDeviceCaps(memory.Get(), RASTERCAPS) & RC_PALETTE) != 0)
            {
                const LOGPALETTE palette = TextPalette();
                paletteScope.emplace(memory.Get(), CmObjectHandle(CreatePalette(&palette)).Release());
            }
            painted = PaintText(memory.Get(), text, wrapWidth, width, height);
        }
        if (!painted)
        {
            paletteScope.reset();
            EnsureTextImage(width, height);
            continue;
        }

        // Whole rows of the bitmap, top-down; each goes to its row of the text image.
        const uint64_t rowBytes = (bitmapWidth * 3 + 3) / 4 * 4;
        std::vector<uint8_t> rows(rowBytes * height);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = ToCoordinate(bitmapWidth);
        info.bmiHeader.biHeight = -ToCoordinate(height);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        if (GetDIBits(memory.Get(), bitmap.Get(), 0, static_cast<uint32_t>(height), rows.data(), &info,
                      DIB_RGB_COLORS) == 0)
            throw CmSystemError(QM_LOCATION, "Unable to retrieve bitmap from device context");
        const ImImageMemoryAllocation::CmWriteablePlane& plane = textImage.Allocator().GetWriteablePlane(0);
        const uint64_t copied = std::min(width, plane.GetWidth()) * std::min<uint64_t>(plane.GetPixelStride(), 3);
        for (uint64_t y = 0; y < height && y < plane.GetHeight(); ++y)
            std::memcpy(plane.GetData() + y * plane.GetRowStride(), rows.data() + y * rowBytes, copied);
        CmImageCrop(0, 0, width, height).Execute(textImage);
        return;
    }
    throw CmIntegrityError(QM_LOCATION, "Unable to paint into correct size", 1);
}

void CmTextOverlayOS::CreateFont(uint64_t referenceDimension, const std::string& fontFaceName)
{
    const double scaled = static_cast<double>(referenceDimension) * GetParameters().m_scalingFactor + 0.5;
    // Rounds to the nearest height: 1080 x 0.05 gives 54, while 200 x 0.05 gives 10 and is raised
    // to 12. The limit is tested before the cast, as converting a double beyond int's range is
    // undefined.
    const int fontHeight = scaled >= static_cast<double>(INT_MAX) ? INT_MAX : std::max(12, static_cast<int>(scaled));
    m_font.reset();
    // A positive height asks for the cell height, not the character height. Smoothing is off
    // because blended edge pixels would not match the key and would stay as a grey fringe.
    const HFONT font = CreateFontA(fontHeight, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0,
                                   fontFaceName.empty() ? nullptr : fontFaceName.c_str());
    if (font != nullptr)
        m_font.emplace(font);
}

void CmTextOverlayOS::UpdateImageOverlay(const CmImage& image, const std::string& text, const std::string& fontFaceName,
                                         std::unique_ptr<ImImageOverlayTransformation>& overlay)
{
    const SmOverlayParameters& parameters = GetParameters();
    if ((parameters.m_flags & Scale) != 0)
    {
        const uint64_t reference =
            image.GetAttributes().m_orientation.m_quarterTurns % 2 == 1 ? image.GetWidth() : image.GetHeight();
        // A missing font is tried again on each call, which also drops the overlay painted with
        // the default font.
        if (reference != m_fontReferenceHeight || !m_font)
        {
            overlay.reset();
            m_fontReferenceHeight = reference;
            CreateFont(reference, fontFaceName);
        }
    }
    else
        m_font.reset();
    if (overlay)
        return;

    if (m_context != nullptr)
    {
        uint64_t width = m_textImage.GetWidth();
        uint64_t height = m_textImage.GetHeight();
        // On the first call the 1 x 1 text image is too small, so this pass measures and the one
        // after EnsureTextImage paints.
        if (!PaintText(m_context, text, image.GetWidth(), width, height))
        {
            EnsureTextImage(width, height);
            // The text image may have had to leave its DIB section.
            if (m_context == nullptr)
                PaintText(text, image.GetWidth(), m_textImage);
            else if (!PaintText(m_context, text, image.GetWidth(), width, height))
                throw CmIntegrityError(QM_LOCATION, "Unable to paint into correct size", 1);
        }
    }
    else
        PaintText(text, image.GetWidth(), m_textImage);

    SmOverlayParameters keyed = parameters;
    // The font already has the scaled size; with the flag left on, the overlay would be asked to
    // scale the picture again.
    keyed.m_flags &= ~static_cast<uint32_t>(Scale);
    const color_format_t format = m_textImage.GetColorFormat();
    const bool redFirst = format == RGB24 || format == RGB32 || format == RGBA;
    // The fourth byte is keyed on images with four bytes per pixel: a three-byte text image
    // reaches them with the opaque alpha its conversion writes (a BGR32 one has it replaced by
    // that of its own conversion).
    overlay = std::make_unique<CmColorKeyOverlay>(m_textImage, keyed, redFirst ? m_keyRed : m_keyBlue, m_keyGreen,
                                                  redFirst ? m_keyBlue : m_keyRed, 255);
}
} // namespace NmMediaProcessing
