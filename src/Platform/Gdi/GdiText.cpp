/*
 * Creates fonts and lays out, measures and paints text for a drawing context. A text call turns
 * UTF-16 into code points, splits them into lines with known widths, and then either writes the
 * size back to the caller's rectangle or paints the glyphs pixel by pixel. Measuring and painting
 * use the same layout, so both see the same lines. Contexts can share a font, so its lock is held
 * from the layout to the last pixel.
 */
#include "Platform/Gdi/Gdi.h"

#include "Platform/Gdi/GdiFaults.h"
#include "Platform/Gdi/GdiRegistry.h"
#include "Platform/LastError/LastError.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace NmPlatform
{
using namespace NmGdi;

namespace
{
constexpr int kDefaultCellHeight = 16;

// A surrogate pair becomes one code point and a lone half becomes U+FFFD, so one bad unit costs
// one replacement glyph and the rest of the text survives. `count` bounds the look-ahead: a high
// half in the last place counts as lone.
std::u32string Decode(const char16_t* text, int count)
{
    std::u32string decoded;
    for (int i = 0; i < count; ++i)
    {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the second unit is then
            // skipped.
            decoded.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        }
        else if (unit >= 0xD800 && unit < 0xE000)
            decoded.push_back(0xFFFD);
        else
            decoded.push_back(unit);
    }
    return decoded;
}

struct SmLine
{
    std::u32string m_text;
    int m_width = 0;
};

// Sums the same advances by which Draw moves its pen, so a measured width is where the pen ends.
int Width(CmGdiFont& font, const std::u32string& text)
{
    int width = 0;
    for (char32_t c : text)
        width += font.Glyph(c).m_advance;
    return width;
}

// Lines end at line ends; with word breaks also at the blanks before a word that would pass
// `wrapWidth`. The blanks at a break belong to neither line; a word wider than the room stays
// whole.
std::vector<SmLine> Layout(CmGdiFont& font, const std::u32string& text, int wrapWidth, bool wordBreak)
{
    std::vector<SmLine> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find_first_of(U"\r\n", start);
        const std::u32string paragraph = text.substr(start, end == std::u32string::npos ? end : end - start);
        SmLine line;
        size_t i = 0;
        while (i < paragraph.size())
        {
            const size_t wordStart = paragraph.find_first_not_of(U' ', i);
            const std::u32string blanks =
                paragraph.substr(i, wordStart == std::u32string::npos ? wordStart : wordStart - i);
            // Blanks at the end of a paragraph are dropped, with or without word breaks, and add
            // no width.
            if (wordStart == std::u32string::npos)
            {
                i = paragraph.size();
                break;
            }
            const size_t wordEnd = std::min(paragraph.find(U' ', wordStart), paragraph.size());
            const std::u32string word = paragraph.substr(wordStart, wordEnd - wordStart);
            const int blanksWidth = Width(font, blanks);
            const int wordWidth = Width(font, word);
            // With words 50 wide and a blank of 5, a second word needs 105: it stays at a wrap
            // width of 105 and moves down at 104. An empty line takes its word whatever the width,
            // which keeps the loop from emitting empty lines.
            if (wordBreak && !line.m_text.empty() && line.m_width + blanksWidth + wordWidth > wrapWidth)
            {
                lines.push_back(std::move(line));
                line = SmLine{word, wordWidth};
            }
            else
            {
                line.m_text += blanks + word;
                line.m_width += blanksWidth + wordWidth;
            }
            i = wordEnd;
        }
        // Pushed even when empty, so empty text is one line and a line end at the very end adds
        // another.
        lines.push_back(std::move(line));
        if (end == std::u32string::npos)
            break;
        start = end + (text.compare(end, 2, U"\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

void Draw(SmBitmap& bitmap, CmGdiFont& font, const std::vector<SmLine>& lines, const RECT& rect, int mode,
          COLORREF colour)
{
    const auto inside = [&](int x, int y)
    { return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom; };
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const int top = rect.top + static_cast<int>(i) * font.GetCellHeight();
        // The background is filled before the glyphs of the same line, which it would otherwise
        // cover.
        if (mode == OPAQUE)
            for (int y = top; y < top + font.GetCellHeight(); ++y)
                for (int x = rect.left; x < rect.left + lines[i].m_width; ++x)
                    if (inside(x, y))
                        bitmap.Put(x, y, MakeColorRef(255, 255, 255));
        const int baseline = top + font.GetAscent();
        int pen = rect.left;
        for (char32_t c : lines[i].m_text)
        {
            const SmGlyph& glyph = font.Glyph(c);
            for (int gy = 0; gy < glyph.m_rows; ++gy)
                for (int gx = 0; gx < glyph.m_width; ++gx)
                {
                    const int x = pen + glyph.m_left + gx;
                    // `m_top` counts upwards from the baseline while y grows downwards, hence the
                    // subtraction.
                    const int y = baseline - glyph.m_top + gy;
                    if (glyph.IsInk(gx, gy) && inside(x, y))
                        bitmap.Put(x, y, colour);
                }
            pen += glyph.m_advance;
        }
    }
}
} // namespace

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, uint32_t italic,
                  uint32_t underline, uint32_t strikeOut, uint32_t charSet, uint32_t outputPrecision,
                  uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily, const char* face)
{
    // Faces are drawn upright, in their own width and weight, without smoothing.
    static_cast<void>(width);
    static_cast<void>(escapement);
    static_cast<void>(orientation);
    static_cast<void>(weight);
    static_cast<void>(italic);
    static_cast<void>(underline);
    static_cast<void>(strikeOut);
    static_cast<void>(charSet);
    static_cast<void>(outputPrecision);
    static_cast<void>(clipPrecision);
    static_cast<void>(quality);
    static_cast<void>(pitchAndFamily);
    // INT32_MIN has no positive counterpart, so std::abs below could not represent its size.
    if (height == INT32_MIN)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    if (CmGdiFaults::Fails(EmGdiCall::CreateFontA))
    {
        SetLastError(ErrorNotEnoughMemory);
        return nullptr;
    }
    std::unique_ptr<CmGdiFont> font = CmGdiFont::Create(
        face == nullptr ? "" : face, height == 0 ? kDefaultCellHeight : std::abs(height), height >= 0);
    if (font == nullptr)
    {
        SetLastError(ErrorInvalidParameter);
        return nullptr;
    }
    return Register(std::make_unique<SmFont>(std::move(font)));
}

int DrawTextW(HDC context, const char16_t* text, int count, RECT* rect, uint32_t format)
{
    SmContext* found = FindContext(context);
    if (found == nullptr)
        return 0;
    // Null text passes only with a count of 0; a negative count therefore never measures a null
    // string.
    if (rect == nullptr || (text == nullptr && count != 0))
    {
        SetLastError(ErrorInvalidParameter);
        return 0;
    }
    // The stock font is stored in the context on first use and stays selected there.
    if (found->m_font == nullptr)
        found->m_font = StockFont();
    if (found->m_font == nullptr || found->m_font->m_font == nullptr)
    {
        SetLastError(ErrorGenFailure);
        return 0;
    }
    if (count < 0)
        count = static_cast<int>(std::char_traits<char16_t>::length(text));
    CmGdiFont& font = *found->m_font->m_font;
    std::lock_guard<std::mutex> lock(font.Lock());
    const std::vector<SmLine> lines =
        Layout(font, Decode(text, count), rect->right - rect->left, (format & DT_WORDBREAK) != 0);
    const int height = static_cast<int>(lines.size()) * font.GetCellHeight();
    // Only the right and bottom edges change, and nothing is painted.
    if ((format & DT_CALCRECT) != 0)
    {
        int widest = 0;
        for (const SmLine& line : lines)
            widest = std::max(widest, line.m_width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    if (found->m_bitmap != nullptr)
        Draw(*found->m_bitmap, font, lines, *rect, found->m_backgroundMode, found->m_textColour);
    // The full height of the lines, even where the rectangle cut the painting short or no bitmap
    // is selected.
    return height;
}
} // namespace NmPlatform
