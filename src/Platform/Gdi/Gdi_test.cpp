/*
 * Checks the drawing layer through its public calls: contexts and injected failures, pixel
 * storage, copying and reading back, text measurement and painted text. Most tests paint on a
 * canvas that owns a context and a bitmap, then read the stored bytes directly, so they depend on
 * row order, stride and channel order. The fixture counts live objects after each test body, so
 * whatever a test creates must be deselected and deleted before it ends. The last test compares a
 * painted line with one rendered by ffmpeg and needs fc-match and ffmpeg on the machine.
 */
#include "Platform/Gdi/Gdi.h"

#include "Platform/Gdi/GdiFaults.h"
#include "Platform/Gdi/InkMaskTestSupport.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/Command.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace NmPlatform;

namespace
{
// Every test ends with no object alive.
class GdiTest : public ::testing::Test
{
protected:
    // Runs after the locals of the test body are destroyed, so a canvas has already given back its
    // objects here.
    void TearDown() override { EXPECT_EQ(0, CmGdiFaults::LiveObjectCount()); }
    CmGdiFaultScope m_faults;
};

BITMAPINFO Info(int width, int height, int bits, uint32_t compression = BI_RGB)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<uint16_t>(bits);
    info.bmiHeader.biCompression = compression;
    if (compression == BI_BITFIELDS)
    {
        // These masks put red in the lowest byte, so a pixel lies in memory as red, green, blue,
        // the reverse of the BI_RGB order.
        const uint32_t masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
        std::memcpy(info.bmiColors, masks, sizeof(masks));
    }
    return info;
}

// A memory context with a DIB section selected, released at the end.
struct SmCanvas
{
    SmCanvas(int width, int height, int bits, uint32_t compression = BI_RGB)
    {
        HDC display = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
        context = CreateCompatibleDC(display);
        // The display context serves only as the model for the memory context and can go at once.
        DeleteDC(display);
        const BITMAPINFO info = Info(width, height, bits, compression);
        bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        previous = SelectObject(context, bitmap);
        // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and a stride of 16, at
        // 32 bits exactly 20.
        rowStride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
        pixelStride = static_cast<size_t>(bits / 8);
    }
    // The old bitmap goes back in first, because a bitmap that is still selected cannot be deleted
    // and would be counted as alive.
    ~SmCanvas()
    {
        SelectObject(context, previous);
        DeleteObject(bitmap);
        DeleteDC(context);
    }
    // The brush lives only for this call, so fills leave nothing behind for the object count.
    void Fill(const RECT& rect, COLORREF colour)
    {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(context, &rect, brush);
        DeleteObject(brush);
    }
    // Memory row `row` (as stored), pixel x.
    const uint8_t* At(size_t x, size_t row) const
    {
        return static_cast<const uint8_t*>(bits_) + row * rowStride + x * pixelStride;
    }

    HDC context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits_ = nullptr;
    size_t rowStride = 0;
    size_t pixelStride = 0;
};

// Widens char by char, which is right for ASCII only.
std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The rectangle starts at 0,0, so the returned right and bottom are the width and height of the
// text. The 1000 is a placeholder that the measuring call overwrites.
RECT Measure(HDC context, const std::string& text, int wrapWidth)
{
    RECT rect{0, 0, wrapWidth, 1000};
    const std::u16string wide = U16(text);
    DrawTextW(context, wide.c_str(), static_cast<int>(wide.size()), &rect, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    return rect;
}
} // namespace

TEST_F(GdiTest, ContextsReportTheDisplayAndFailAsTheSeamSays)
{
    HDC display = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(32, GetDeviceCaps(display, BITSPIXEL));
    EXPECT_EQ(1, GetDeviceCaps(display, PLANES));
    EXPECT_EQ(0x89, GetDeviceCaps(display, RASTERCAPS));
    // The memory context made next reports the injected depth and palette flag.
    CmGdiFaults::InjectDisplay(24, 1, 0x89 | RC_PALETTE);
    HDC memory = CreateCompatibleDC(display);
    EXPECT_EQ(24, GetDeviceCaps(memory, BITSPIXEL));
    EXPECT_NE(0, GetDeviceCaps(memory, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(2, CmGdiFaults::LiveObjectCount());
    EXPECT_EQ(1, DeleteDC(memory));
    EXPECT_EQ(1, DeleteDC(display));
    // The first delete retired the handle, so a second one is refused as invalid.
    EXPECT_EQ(0, DeleteDC(display));
    EXPECT_EQ(ErrorInvalidHandle, GetLastError());
    EXPECT_EQ(nullptr, CreateICA("PRINTER", nullptr, nullptr, nullptr));

    const BITMAPINFO info = Info(4, 4, 32);
    void* bits = nullptr;
    // The calls sit in captureless lambdas, which convert to plain function pointers; the header
    // and the bits pointer are therefore passed in as arguments.
    const struct
    {
        EmGdiCall call;
        bool (*fails)(const BITMAPINFO&, void**);
    } calls[] = {
        {EmGdiCall::CreateICA, [](const BITMAPINFO&, void**) { return CreateICA("DISPLAY", 0, 0, 0) == nullptr; }},
        {EmGdiCall::CreateCompatibleDC,
         [](const BITMAPINFO&, void**) { return CreateCompatibleDC(nullptr) == nullptr; }},
        {EmGdiCall::CreateDIBSection, [](const BITMAPINFO& i, void** b)
         { return CreateDIBSection(nullptr, &i, DIB_RGB_COLORS, b, 0, 0) == nullptr; }},
        {EmGdiCall::CreateBitmap,
         [](const BITMAPINFO&, void**) { return CreateBitmap(4, 4, 1, 32, nullptr) == nullptr; }},
        {EmGdiCall::CreateSolidBrush, [](const BITMAPINFO&, void**) { return CreateSolidBrush(0) == nullptr; }},
        {EmGdiCall::CreateFontA,
         [](const BITMAPINFO&, void**) { return CreateFontA(20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, "") == nullptr; }},
    };
    for (const auto& c : calls)
    {
        SCOPED_TRACE(static_cast<int>(c.call));
        CmGdiFaults::InjectFailure(c.call);
        // Clears the code left by the previous round, so the check below proves that this call set
        // it.
        SetLastError(0);
        EXPECT_TRUE(c.fails(info, &bits));
        EXPECT_EQ(ErrorNotEnoughMemory, GetLastError());
    }
}

TEST_F(GdiTest, DibSectionsStoreTheirRowsBottomUpInTheirByteOrder)
{
    const struct
    {
        int bits;
        uint32_t compression;
        int height;
        std::vector<uint8_t> red; // the bytes of a red pixel
    } cases[] = {
        {24, BI_RGB, 3, {0, 0, 255}},
        {32, BI_RGB, 3, {0, 0, 255, 0}},
        {32, BI_BITFIELDS, 3, {255, 0, 0, 0}},
        {32, BI_RGB, -3, {0, 0, 255, 0}},
    };
    // The negative height stores the top row first, the positive ones store it last. Red comes
    // third in the BI_RGB pixels and first under the masks, and the fourth byte stays 0 in both.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, compression " + std::to_string(c.compression) + ", height " +
                     std::to_string(c.height));
        SmCanvas canvas(5, c.height, c.bits, c.compression);
        ASSERT_NE(nullptr, canvas.bitmap);
        // Rows of four-byte granularity.
        EXPECT_EQ(c.bits == 24 ? 16u : 20u, canvas.rowStride);
        canvas.Fill({1, 0, 3, 1}, MakeColorRef(255, 0, 0));
        // Drawn row 0 is memory row 3 - 1 - 0 = 2 when stored bottom-up, and 0 when top-down.
        const size_t drawnTopRow = c.height > 0 ? 2 : 0;
        for (size_t row = 0; row < 3; ++row)
            for (size_t x = 0; x < 5; ++x)
            {
                const bool red = row == drawnTopRow && x >= 1 && x < 3;
                // Pixels outside the filled rectangle are expected to be 0, so this also checks
                // that a new section starts zeroed.
                for (size_t b = 0; b < c.red.size(); ++b)
                    EXPECT_EQ(red ? c.red[b] : 0, canvas.At(x, row)[b]) << x << "," << row;
            }
        EXPECT_EQ(MakeColorRef(1, 2, 3), GetNearestColor(canvas.context, MakeColorRef(1, 2, 3)));
    }
    // Three requests that must be refused: a depth of 16 bits, channel masks with 24-bit pixels,
    // and a size of 2^20 x 2^20 x 4 = 2^42 bytes.
    BITMAPINFO odd = Info(4, 4, 16);
    void* bits = nullptr;
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &odd, DIB_RGB_COLORS, &bits, nullptr, 0));
    odd = Info(4, 4, 24, BI_BITFIELDS);
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &odd, DIB_RGB_COLORS, &bits, nullptr, 0));
    odd = Info(1 << 20, 1 << 20, 32);
    EXPECT_EQ(nullptr, CreateDIBSection(nullptr, &odd, DIB_RGB_COLORS, &bits, nullptr, 0));
}

TEST_F(GdiTest, BitmapsCopyAndReadBackAsTopDownOrBottomUpRows)
{
    // The inner rectangle covers columns 2 and 3 of row 1 only, off centre vertically, so a
    // flipped result cannot pass for a correct one.
    SmCanvas source(6, 4, 32);
    source.Fill({0, 0, 6, 4}, MakeColorRef(10, 20, 30));
    source.Fill({2, 1, 4, 2}, MakeColorRef(200, 100, 50));
    // The target has 24 bits against the source's 32, so the copy has to convert the pixels.
    HBITMAP device = CreateBitmap(6, 4, 1, 24, nullptr);
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, device);
    ASSERT_NE(nullptr, previous);
    EXPECT_EQ(1, BitBlt(context, 0, 0, 6, 4, source.context, 0, 0, SRCCOPY));
    // A selected bitmap cannot be read or deleted, nor selected into a second context.
    BITMAPINFO info = Info(6, -4, 24);
    // Six pixels of three bytes take 18, padded to a stride of 20. The 0xEE filling shows which
    // bytes a read leaves alone.
    std::vector<uint8_t> rows(20 * 4, 0xEE);
    EXPECT_EQ(0, GetDIBits(context, device, 0, 4, rows.data(), &info, DIB_RGB_COLORS));
    EXPECT_EQ(0, DeleteObject(device));
    HDC second = CreateCompatibleDC(nullptr);
    EXPECT_EQ(nullptr, SelectObject(second, device));
    DeleteDC(second);
    // Selecting the old bitmap returns the one it replaces and frees `device` for reading and
    // deleting.
    EXPECT_EQ(device, SelectObject(context, previous));

    for (int height : {-4, 4})
    {
        SCOPED_TRACE(height);
        info = Info(6, height, 24);
        std::fill(rows.begin(), rows.end(), 0xEE);
        ASSERT_EQ(4, GetDIBits(context, device, 0, 4, rows.data(), &info, DIB_RGB_COLORS));
        // Drawn row 1 is the second row top-down and row 4 - 1 - 1 = 2 bottom-up.
        const size_t row = height < 0 ? 1 : 2; // drawn row 1
        for (size_t r = 0; r < 4; ++r)
            for (size_t x = 0; x < 6; ++x)
            {
                const bool inner = r == row && x >= 2 && x < 4;
                const uint8_t* pixel = rows.data() + r * 20 + 3 * x;
                // Bytes come as blue, green, red, so the colour 200, 100, 50 reads back as 50,
                // 100, 200.
                EXPECT_EQ(inner ? 50 : 30, pixel[0]);
                EXPECT_EQ(inner ? 100 : 20, pixel[1]);
                EXPECT_EQ(inner ? 200 : 10, pixel[2]);
            }
        EXPECT_EQ(0xEE, rows[18]) << "row padding is written";
    }
    EXPECT_EQ(1, DeleteObject(device));
    DeleteDC(context);
}

TEST_F(GdiTest, TextIsMeasuredInLinesOfTheCellHeightAndBrokenAtBlanks)
{
    SmCanvas canvas(400, 200, 32);
    // The default font: cell height 16.
    const RECT single = Measure(canvas.context, "Quelmark", 400);
    EXPECT_EQ(16, single.bottom);
    EXPECT_GT(single.right, 30);

    HFONT font = CreateFontA(30, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "DejaVu Sans");
    ASSERT_NE(nullptr, font);
    HGDIOBJ previous = SelectObject(canvas.context, font);
    const RECT word = Measure(canvas.context, "Quelmark", 400);
    const RECT two = Measure(canvas.context, "Quelmark Quelmark", 400);
    EXPECT_EQ(30, word.bottom);
    // The blank between the words has a width of its own, so twice the word width is too narrow
    // for both and serves below as a width that must break.
    EXPECT_GT(two.right, 2 * word.right);
    const struct
    {
        const char* text;
        int wrapWidth;
        int lines;
        int widest; // in words
    } cases[] = {
        {"Quelmark Quelmark", 400, 1, 0},
        {"Quelmark Quelmark", 2 * word.right, 2, 1},
        {"Quelmark Quelmark Quelmark", two.right, 2, 2},
        {"Quelmark", word.right / 2, 1, 1}, // too wide, stays whole
        {"Quelmark\nQuelmark", 400, 2, 1},
        {"Quelmark\r\n\r\nQuelmark", 400, 3, 1},
    };
    // A `widest` of 1 stands for one word; 0 and 2 both stand for two words with their blank.
    // Three words at the width of two give a full line and a single word. In the text with two
    // CRLF pairs, the empty line between them counts towards the height, which makes three lines.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const RECT rect = Measure(canvas.context, c.text, c.wrapWidth);
        EXPECT_EQ(30 * c.lines, rect.bottom);
        EXPECT_EQ(c.widest == 0 ? two.right : c.widest == 1 ? word.right : two.right, rect.right);
    }
    // Every face has a match; sizes follow the height.
    HFONT unknown = CreateFontA(-20, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, "No Such Face Anywhere");
    ASSERT_NE(nullptr, unknown);
    SelectObject(canvas.context, unknown);
    // A negative height asks for a size without the extra room of the cell, so the measured line
    // comes out taller than 20.
    EXPECT_GT(Measure(canvas.context, "Quelmark", 400).bottom, 20);
    // The font is taken out of the context before both fonts are deleted.
    EXPECT_EQ(unknown, SelectObject(canvas.context, previous));
    EXPECT_EQ(1, DeleteObject(unknown));
    EXPECT_EQ(1, DeleteObject(font));
}

TEST_F(GdiTest, DrawnTextHasOnlyTheTextColourAndStaysInItsRectangle)
{
    for (int bits : {24, 32})
    {
        SCOPED_TRACE(bits);
        SmCanvas canvas(120, 40, bits);
        canvas.Fill({0, 0, 120, 40}, MakeColorRef(127, 127, 127));
        // Both setters return the value they replace, which shows a new context's defaults: opaque
        // background and black text.
        EXPECT_EQ(OPAQUE, SetBkMode(canvas.context, TRANSPARENT));
        EXPECT_EQ(0u, SetTextColor(canvas.context, MakeColorRef(255, 255, 255)));
        // Only 10 rows high against a line of 16, and narrower than the words, so the glyphs have
        // to be cut at the edges.
        RECT rect{10, 5, 60, 15};
        const std::u16string text = U16("Wide words");
        // A count of -1 reads up to the terminator. The result is the whole cell height, 16,
        // though the rectangle shows less of it.
        EXPECT_EQ(16, DrawTextW(canvas.context, text.c_str(), -1, &rect, DT_NOPREFIX));
        int ink = 0;
        for (size_t row = 0; row < 40; ++row)
            for (size_t x = 0; x < 120; ++x)
            {
                const uint8_t* p = canvas.At(x, row);
                // The canvas is stored bottom-up: memory row 39 is drawn row 0.
                const size_t y = 39 - row;
                const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
                // A blend of grey and white would be a smoothed edge, so each pixel must be
                // exactly one or the other.
                ASSERT_TRUE(white || (p[0] == 127 && p[1] == 127 && p[2] == 127)) << x << "," << y;
                if (white)
                {
                    ++ink;
                    EXPECT_TRUE(x >= 10 && x < 60 && y >= 5 && y < 15) << x << "," << y;
                }
            }
        // Without a minimum of ink, a call that painted nothing would pass the checks above.
        EXPECT_GT(ink, 20);
    }
}

TEST_F(GdiTest, PaintedLineMatchesFfmpegsDrawtextWithTheSameFont)
{
    // Asks fontconfig for the file of the face, so that ffmpeg opens the font by path.
    const std::string file = NmTestSupport::CommandOutput("fc-match -f '%{file}' 'DejaVu Sans'");
    ASSERT_FALSE(file.empty());
    const int width = 400;
    const int height = 60;
    const std::string line = "Quelmark 12:34:56";
    HFONT font = CreateFontA(40, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "DejaVu Sans");
    // The negative height makes the rows top-down, so `At` takes drawn coordinates directly.
    SmCanvas canvas(width, -height, 24);
    HGDIOBJ previous = SelectObject(canvas.context, font);
    canvas.Fill({0, 0, width, height}, MakeColorRef(127, 127, 127));
    SetBkMode(canvas.context, TRANSPARENT);
    const std::u16string text = U16(line);
    // The black shadow is painted first at 11,11 and the white text over it at 10,10; in the other
    // order the shadow would cover parts of the text.
    RECT rect{11, 11, width, height};
    SetTextColor(canvas.context, 0);
    DrawTextW(canvas.context, text.c_str(), -1, &rect, DT_WORDBREAK | DT_NOPREFIX);
    OffsetRect(&rect, -1, -1);
    SetTextColor(canvas.context, 0xFFFFFF);
    DrawTextW(canvas.context, text.c_str(), -1, &rect, DT_WORDBREAK | DT_NOPREFIX);
    // The canvas outlives the font, so the font is deselected here before it is deleted.
    SelectObject(canvas.context, previous);
    DeleteObject(font);

    // The cell height of 40 is DejaVu Sans at 34 pixels per em (its cell is 2384 / 2048 em).
    NmTestSupport::CmTempDirectory directory;
    // At 34 pixels the cell is 34 x 2384 / 2048 = 39.6, which fits in 40; at 35 it would be 40.7.
    const std::string out = directory / "out";
    // Colour, shadow offset and position repeat the painting above. The colons of the time are
    // escaped because drawtext separates its options with colons, and 2>&1 brings error messages
    // into the text shown when the status is not 0.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i color=c=0x7F7F7F:s=" + std::to_string(width) + "x" + std::to_string(height) +
        " -vf " +
        NmTestSupport::ShellQuoted("drawtext=fontfile=" + file + ":text='" + "Quelmark 12\\:34\\:56" +
                                   "':fontsize=34:fontcolor=white:shadowcolor=black:shadowx=1:shadowy=1:"
                                   "ft_load_flags=monochrome:x=10:y=10") +
        " -frames:v 1 -pix_fmt rgb24 -f rawvideo " + NmTestSupport::ShellQuoted(out) + " 2>&1";
    int status = -1;
    const std::string output = NmTestSupport::ReferenceOutput(command, {{file}, {out}}, &status);
    ASSERT_EQ(0, status) << output;
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Three bytes per pixel without row padding: 400 x 60 x 3 = 72000.
    ASSERT_EQ(static_cast<size_t>(width * height * 3), reference.size());

    // Only pure white counts as ink, which leaves out both the grey ground and the black shadow.
    const auto ours = [&](int x, int y)
    {
        const uint8_t* p = canvas.At(static_cast<size_t>(x), static_cast<size_t>(y));
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    const auto theirs = [&](int x, int y)
    {
        // ffmpeg renders the monochrome outline smoothed: a pixel at least half covered is ink.
        const uint8_t* p = reference.data() + (static_cast<size_t>(y) * width + x) * 3;
        // 191 is the middle between the ground of 127 and the white of 255.
        return p[0] > 191 && p[1] > 191 && p[2] > 191;
    };
    // Their outline is rendered smoothed and thresholded here, ours is hinted to whole pixels:
    // every ink pixel of either lies within one pixel of the other's ink, glyph for glyph.
    const NmGdiTest::SmInkComparison comparison = NmGdiTest::CompareInk(ours, theirs, width, height);
    // Guards against two nearly empty masks agreeing. The comparison aligns both ink boxes first,
    // so a shift of the whole line would not show here.
    EXPECT_GT(comparison.ink, 1000);
    EXPECT_EQ(0, comparison.far) << "of " << comparison.ink << " ink pixels";
}
