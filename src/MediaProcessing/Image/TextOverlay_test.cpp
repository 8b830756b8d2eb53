/*
 * Tests the text overlay pixel by pixel on frames of one colour. Frame makes the input, Painted
 * runs the overlay and InkOf sorts the changed pixels into white, black and other, with their
 * bounding box. Injected displays steer the text image into a DIB section or heap memory, and
 * injected call failures show when painting happens and how errors surface. Faults and displays
 * stay in force until they are replaced or cleared, so the order of injection, construction and
 * Execute matters in each test.
 */
#include "MediaProcessing/Image/TextOverlay.h"

#include "MediaProcessing/Image/NormalizeImageOrientation.h"
#include "Primitives/Common/SystemError.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "Platform/Gdi/GdiFaults.h"
#include "Platform/Gdi/InkMaskTestSupport.h"
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;
using NmPlatform::CmGdiFaults;
using NmPlatform::EmGdiCall;

namespace
{
// Every test ends with no drawing object alive.
class TextOverlayTest : public ::testing::Test
{
protected:
    // Runs after the test body has returned, when the overlays local to it are already destroyed,
    // so anything still counted here is a leak.
    void TearDown() override { EXPECT_EQ(0, CmGdiFaults::LiveObjectCount()); }
    NmPlatform::CmGdiFaultScope m_faults;
};

struct SmColour
{
    uint8_t red, green, blue;
    bool operator==(const SmColour&) const = default;
};
// Three different channel values make swapped red and blue visible, and the colour differs from
// the text's white, its shadow's black and the grey key.
constexpr SmColour kFrame{40, 90, 160};
constexpr SmColour kWhite{255, 255, 255};
constexpr SmColour kBlack{0, 0, 0};

bool BlueFirst(color_format_t format)
{
    return format == BGR24 || format == BGR32 || format == BGRA;
}

// A frame of one colour (opaque), stored as it is shown unless an orientation is given.
CmImage Frame(uint64_t width, uint64_t height, color_format_t format = BGR24, SmImageOrientation orientation = {})
{
    CmImage image;
    image.AllocateWithDefaultAlignment(width, height, format);
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
        {
            // Writes the bytes in the order of the format, so that every frame shows the same
            // colour and At reads it back as kFrame.
            uint8_t* p = plane.GetPixelAddress(x, y);
            p[0] = BlueFirst(format) ? kFrame.blue : kFrame.red;
            p[1] = kFrame.green;
            p[2] = BlueFirst(format) ? kFrame.red : kFrame.blue;
            if (plane.GetPixelStride() == 4)
                p[3] = 255;
        }
    image.GetAttributes().m_orientation = orientation;
    return image;
}

// Returns red, green and blue whatever the byte order, so one set of constants serves all formats.
SmColour At(const CmImage& image, uint64_t x, uint64_t y)
{
    const uint8_t* p = image.Allocator().GetPlane(0).GetPixelAddress(x, y);
    return BlueFirst(image.GetColorFormat()) ? SmColour{p[2], p[1], p[0]} : SmColour{p[0], p[1], p[2]};
}

// The picture as shown.
CmImage Upright(const CmImage& image)
{
    CmImage shown;
    CmNormalizeImageOrientation().Execute(image, shown);
    return shown;
}

struct SmInk
{
    uint64_t white = 0;
    uint64_t black = 0;
    uint64_t other = 0; // changed pixels that are neither
    // The box includes left and top and excludes right and bottom: ink in columns 3 to 9 gives
    // left 3 and right 10. Without ink, left and top keep their maximum and right and bottom stay
    // 0.
    uint64_t left = UINT64_MAX, top = UINT64_MAX, right = 0, bottom = 0;
};

// What the text changed on a frame (of one of the RGB formats).
SmInk InkOf(const CmImage& image)
{
    SmInk ink;
    for (uint64_t y = 0; y < image.GetHeight(); ++y)
        for (uint64_t x = 0; x < image.GetWidth(); ++x)
        {
            const SmColour colour = At(image, x, y);
            if (colour == kFrame)
                continue;
            ++(colour == kWhite ? ink.white : colour == kBlack ? ink.black : ink.other);
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    return ink;
}

CmImage Painted(CmTextOverlay& overlay, const CmImage& frame)
{
    CmImage result;
    overlay.Execute(frame, result);
    return result;
}

// The message only has to begin with the expected text, since rfind from position 0 finds it
// nowhere else. An exception of another type leaves the function and fails the test.
void ExpectSystemError(const std::function<void()>& action, const std::string& message)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    }
    catch (const NmError::CmSystemError& error)
    {
        EXPECT_EQ(0u, error.GetMessage().rfind(message, 0)) << error.GetMessage();
    }
}

// Without Scale the overlay makes no font of its own, so these tests rely on the default font's
// 16-pixel cells.
const SmOverlayParameters kTimeStamp(AlignLeft | AlignTop);
} // namespace

TEST_F(TextOverlayTest, EmptyTextLeavesImagesAloneAndMakesNoFurtherDrawingObjects)
{
    CmTextOverlay overlay("", SmOverlayParameters(), "");
    // The 1 x 1 text image: a memory context and its DIB section.
    EXPECT_EQ(2, CmGdiFaults::LiveObjectCount());
    const CmImage frame = Frame(64, 32);
    CmImage image = frame;
    // Both forms of Execute have to return before any painting: the first leaves the image as it
    // is, the second copies the frame. The unchanged object count confirms it.
    overlay.Execute(image);
    CmImage copy;
    overlay.Execute(frame, copy);
    EXPECT_TRUE(SameBytes(frame.Allocator().GetPlane(0), image.Allocator().GetPlane(0)));
    EXPECT_TRUE(SameBytes(frame.Allocator().GetPlane(0), copy.Allocator().GetPlane(0)));
    EXPECT_EQ(2, CmGdiFaults::LiveObjectCount());
}

TEST_F(TextOverlayTest, FirstExecutePaintsTwiceAndThePaintingIsKeptUntilTheTextChanges)
{
    const CmImage frame = Frame(320, 60);
    {
        // The second painting (into the grown text image) fails.
        CmTextOverlay overlay("12:34:56", kTimeStamp, "");
        // Lets one brush through and fails the next. Each painting pass makes one brush, so the
        // measuring pass on the 1 x 1 image succeeds and the pass after growing fails.
        CmGdiFaults::InjectFailure(EmGdiCall::CreateSolidBrush, 1, 1);
        ExpectSystemError([&] { Painted(overlay, frame); }, "Unable to acquire resource");
    }
    CmGdiFaults::Clear();
    CmTextOverlay overlay("12:34:56", kTimeStamp, "");
    EXPECT_EQ(1u, overlay.GetTextImage().GetWidth());
    // Two brushes are let through, just enough for the first Execute. The pending failure then
    // acts as a tripwire: any further painting would throw.
    CmGdiFaults::InjectFailure(EmGdiCall::CreateSolidBrush, 1, 2);
    const CmImage first = Painted(overlay, frame);
    // Grown to the measured text: one line of the default font's cell height 16, and one more
    // row and column for the shadow.
    EXPECT_EQ(17u, overlay.GetTextImage().GetHeight());
    EXPECT_GT(overlay.GetTextImage().GetWidth(), 40u);

    // No more paintings: the brush that would fail next is never made.
    CmImage again = Painted(overlay, frame);
    // Covers the in-place form and a repeated SetText with the same text; neither may drop the
    // kept painting.
    overlay.Execute(again);
    overlay.SetText("12:34:56");
    EXPECT_TRUE(SameBytes(first.Allocator().GetPlane(0), Painted(overlay, frame).Allocator().GetPlane(0)));
    // The changed last digit drops the painting, so the next Execute needs a brush and runs into
    // the waiting failure.
    overlay.SetText("12:34:57");
    ExpectSystemError([&] { Painted(overlay, frame); }, "Unable to acquire resource");
    CmGdiFaults::Clear();
    // The failed attempt left no overlay behind, so the same object paints the new text once the
    // fault is cleared.
    const CmImage changed = Painted(overlay, frame);
    EXPECT_FALSE(SameBytes(first.Allocator().GetPlane(0), changed.Allocator().GetPlane(0)));
    // An empty text keeps the painting; the frame passes unchanged meanwhile.
    overlay.SetText("");
    EXPECT_TRUE(SameBytes(frame.Allocator().GetPlane(0), Painted(overlay, frame).Allocator().GetPlane(0)));
}

TEST_F(TextOverlayTest, TextIsWhiteWithABlackShadowAndTheBackgroundLeavesTheImage)
{
    // The display's depth sets the text image's format and the loop's format that of the frame, so
    // the key is tried across both byte orders and across three and four bytes per pixel.
    for (const int depth : {24, 32})
        for (const color_format_t format : {BGR24, RGB24, BGRA, RGBA, BGR32})
        {
            SCOPED_TRACE(std::to_string(depth) + " bits, format " + std::to_string(format));
            CmGdiFaults::InjectDisplay(depth, 1, 0x89);
            CmTextOverlay overlay("Quelmark 12:34", SmOverlayParameters(), "DejaVu Sans");
            EXPECT_EQ(depth == 24 ? BGR24 : BGR32, overlay.GetTextImage().GetColorFormat());
            // The flipped orientation is set only for a DIB section, so this shows that the text
            // was not painted through the heap route.
            EXPECT_TRUE(overlay.GetTextImage().GetAttributes().m_orientation.m_flipped);
            CmImage image = Frame(200, 80, format);
            overlay.Execute(image);
            const SmInk ink = InkOf(image);
            // Any other colour would be background that the key missed or a blended edge.
            EXPECT_EQ(0u, ink.other);
            EXPECT_GT(ink.white, 100u);
            EXPECT_GT(ink.black, 50u);
            // The shadow lies one pixel right of and below the white strokes.
            for (uint64_t y = 0; y + 1 < image.GetHeight(); ++y)
                for (uint64_t x = 0; x + 1 < image.GetWidth(); ++x)
                    if (At(image, x, y) == kWhite)
                    {
                        ASSERT_NE(kFrame, At(image, x + 1, y + 1)) << x << ", " << y;
                    }
            // Text pixels keep images with an alpha channel opaque.
            for (uint64_t y = 0; y < image.GetHeight() && (format == BGRA || format == RGBA); ++y)
                for (uint64_t x = 0; x < image.GetWidth(); ++x)
                {
                    ASSERT_EQ(255, image.Allocator().GetPlane(0).GetPixelAddress(x, y)[3]) << x << ", " << y;
                }
            // Centred on the image.
            EXPECT_NEAR(100.0, (ink.left + ink.right) / 2.0, 2.0);
            // The overlay centres the whole cell, not the strokes inside it, so the vertical
            // tolerance is wider than the horizontal one.
            EXPECT_NEAR(40.0, (ink.top + ink.bottom) / 2.0, 6.0);
        }
}

TEST_F(TextOverlayTest, ScaledFontFollowsTheImagesHeightOrItsWidthWhenTurned)
{
    // The factor is 0.05 throughout: 1080 gives 54 and 300 gives 15. With one or three quarter
    // turns the stored width counts, so 1080 x 200 also gives 54; a half turn keeps the height, so
    // 200 x 1080 does as well.
    const struct
    {
        uint64_t width, height;
        uint32_t quarterTurns;
        uint64_t cellHeight;
    } cases[] = {
        {1920, 1080, 0, 54}, {320, 200, 0, 12}, // 10 is below the smallest height
        {1080, 200, 1, 54},  {1080, 200, 3, 54}, {200, 1080, 2, 54}, {400, 300, 0, 15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                     std::to_string(c.quarterTurns) + " quarter turns");
        SmOverlayParameters parameters(Scale);
        parameters.m_scalingFactor = 0.05;
        CmTextOverlay overlay("12:34", parameters, "");
        SmImageOrientation orientation;
        orientation.m_quarterTurns = c.quarterTurns;
        CmImage image = Frame(c.width, c.height, BGR24, orientation);
        overlay.Execute(image);
        // The text image is one row higher than the cell, for the shadow.
        EXPECT_EQ(c.cellHeight + 1, overlay.GetTextImage().GetHeight());
        EXPECT_EQ(0u, InkOf(image).other);
    }

    // A font that cannot be made leaves the default one.
    SmOverlayParameters parameters(Scale);
    parameters.m_scalingFactor = 0.05;
    CmTextOverlay overlay("12:34", parameters, "");
    // CreateFont then leaves m_font empty and PaintText draws with the context's default font, 16
    // pixels high plus the shadow row.
    CmGdiFaults::InjectFailure(EmGdiCall::CreateFontA);
    CmImage image = Frame(1920, 1080);
    overlay.Execute(image);
    EXPECT_EQ(17u, overlay.GetTextImage().GetHeight());
    // Each change of the image's height makes a font and paints anew; the text image keeps
    // the size it has when the new painting needs less.
    CmImage small = Frame(320, 200);
    // The height of 200 gives a 12-pixel font that needs 13 rows. They fit into the present 17, so
    // the text image is not reallocated.
    overlay.Execute(small);
    EXPECT_EQ(17u, overlay.GetTextImage().GetHeight());
    CmImage large = Frame(1920, 1080);
    overlay.Execute(large);
    EXPECT_EQ(55u, overlay.GetTextImage().GetHeight());
    // The cells are 54 and 12 pixels high, a ratio of 4.5, so the stroke area grows about
    // twentyfold; a factor of ten leaves room for the thicker strokes of small glyphs.
    EXPECT_GT(InkOf(large).white, InkOf(small).white * 10);
}

TEST_F(TextOverlayTest, LongTextWrapsAtBlanksWithinTheImageWidth)
{
    const std::string text = "The quick brown fox jumps over the lazy dog near the river bank";
    CmTextOverlay overlay(text, kTimeStamp, "");
    CmImage image = Frame(160, 200);
    overlay.Execute(image);
    const CmImage& painted = overlay.GetTextImage();
    // The wrap width is 160 and the shadow adds a column. Four lines of 16 rows would give a
    // height of 65, which leaves the remainder 1 checked next.
    EXPECT_LE(painted.GetWidth(), 161u);
    EXPECT_EQ(1u, painted.GetHeight() % 16);
    EXPECT_GE(painted.GetHeight() / 16, 4u);
    const SmInk ink = InkOf(image);
    EXPECT_EQ(0u, ink.other);
    EXPECT_LE(ink.right, 160u);
    // Ink below row 48 means that the fourth line reached the image as well.
    EXPECT_GT(ink.bottom, 16u * 3);

    // A word wider than the image stays whole and is cut by the image's edge.
    CmTextOverlay wide("Supercalifragilistic", kTimeStamp, "");
    CmImage narrow = Frame(60, 40);
    wide.Execute(narrow);
    // Word breaking cannot split a single word, so measuring widens the rectangle beyond the 60
    // pixels allowed and stays on one line.
    EXPECT_GT(wide.GetTextImage().GetWidth(), 60u);
    EXPECT_EQ(17u, wide.GetTextImage().GetHeight());
    EXPECT_GT(InkOf(narrow).right, 50u);
}

TEST_F(TextOverlayTest, TimeStampSitsAtTheTopLeftOfTheShownPictureWhateverTheOrientation)
{
    const uint64_t width = 240;
    const uint64_t height = 100;
    // Painted on a frame without orientation, this picture is what each differently stored frame
    // must look like once it is turned upright.
    CmTextOverlay upright("2026-12-27 01:02:03", kTimeStamp, "");
    CmImage reference = Frame(width, height);
    upright.Execute(reference);
    const SmInk ink = InkOf(reference);
    EXPECT_LE(ink.left, 2u);
    EXPECT_LE(ink.top, 6u);
    EXPECT_GT(ink.white, 100u);

    const struct
    {
        uint32_t quarterTurns;
        // None of these orientations swaps width and height, so stored and shown size agree and
        // one reference serves all four.
        bool flipped, mirrored;
    } cases[] = {{0, false, true}, {0, true, false}, {0, true, true}, {2, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.quarterTurns) + " quarter turns, flipped " + std::to_string(c.flipped) +
                     ", mirrored " + std::to_string(c.mirrored));
        const SmImageOrientation orientation{c.quarterTurns, c.flipped, c.mirrored};
        CmTextOverlay overlay("2026-12-27 01:02:03", kTimeStamp, "");
        CmImage image = Frame(width, height, BGR24, orientation);
        overlay.Execute(image);
        // The frame has a single colour, so turning it upright can reveal only where and how the
        // text was laid on it.
        const CmImage shown = Upright(image);
        EXPECT_TRUE(SameBytes(reference.Allocator().GetPlane(0), shown.Allocator().GetPlane(0)));
    }

    // Turned by a quarter: the shown picture is the stored one's height wide.
    SmImageOrientation turned;
    turned.m_quarterTurns = 1;
    CmTextOverlay overlay("01:02:03", kTimeStamp, "");
    CmImage image = Frame(height, width, BGR24, turned);
    overlay.Execute(image);
    CmTextOverlay plain("01:02:03", kTimeStamp, "");
    CmImage expected = Frame(width, height);
    plain.Execute(expected);
    EXPECT_TRUE(SameBytes(expected.Allocator().GetPlane(0), Upright(image).Allocator().GetPlane(0)));
}

TEST_F(TextOverlayTest, TextImageFallsBackToHeapMemoryAndPaintsThroughADisplayBitmap)
{
    const CmImage frame = Frame(200, 80);
    // Runs all texts through one overlay, so later ones meet the text image left by earlier ones.
    // Only the last picture is returned, with the text image's orientation as a sign of the route
    // taken.
    const auto paint = [&](const std::vector<std::string>& texts)
    {
        CmTextOverlay overlay(texts.front(), kTimeStamp, "");
        CmImage result;
        for (const std::string& text : texts)
        {
            overlay.SetText(text);
            result = Painted(overlay, frame);
        }
        return std::make_pair(result, overlay.GetTextImage().GetAttributes().m_orientation);
    };
    // The first sequence grows the image once, the second reuses room that is too large and must
    // leave no trace of the longer text, and the third grows it a second time.
    const std::vector<std::vector<std::string>> sequences = {
        {"12:34:56"},
        {"a much longer text of several words", "short"}, // the second fits the first's room
        {"short", "then a longer one"},
    };
    for (const auto& texts : sequences)
    {
        SCOPED_TRACE(texts.back());
        CmGdiFaults::Clear();
        // The expected picture comes from the ordinary display. The same texts then take the heap
        // route and must give identical bytes.
        const CmImage expected = paint(texts).first;
        // Raster capabilities the DIB section needs are missing; the display has a palette.
        CmGdiFaults::InjectDisplay(32, 1, NmPlatform::RC_BITBLT | NmPlatform::RC_PALETTE);
        const auto [result, orientation] = paint(texts);
        EXPECT_FALSE(orientation.m_flipped);
        EXPECT_TRUE(SameBytes(expected.Allocator().GetPlane(0), result.Allocator().GetPlane(0)));
    }

    // The text image leaves its DIB section when it must grow after the display changed.
    CmGdiFaults::Clear();
    CmTextOverlay overlay("short", kTimeStamp, "");
    // This painting settles the text image in a DIB section before the display changes under it.
    Painted(overlay, frame);
    EXPECT_EQ(BGR32, overlay.GetTextImage().GetColorFormat());
    CmGdiFaults::InjectDisplay(32, 1, NmPlatform::RC_BITBLT);
    // The longer text needs a larger image, and that allocation is refused on the changed display.
    // UpdateImageOverlay then finds no context and continues through the bitmap route within the
    // same Execute.
    overlay.SetText("then a longer one");
    const CmImage moved = Painted(overlay, frame);
    EXPECT_EQ(BGR24, overlay.GetTextImage().GetColorFormat());
    EXPECT_FALSE(overlay.GetTextImage().GetAttributes().m_orientation.m_flipped);
    // The display has to be restored first, because the comparison picture is painted by a new
    // overlay in a DIB section.
    CmGdiFaults::Clear();
    EXPECT_TRUE(SameBytes(paint({"then a longer one"}).first.Allocator().GetPlane(0), moved.Allocator().GetPlane(0)));

    // A depth that neither the DIB section nor a display bitmap takes: the text image is heap
    // memory, and painting fails cleanly.
    CmGdiFaults::InjectDisplay(16, 1, 0x89);
    CmTextOverlay deep("12:34:56", kTimeStamp, "");
    EXPECT_EQ(BGR24, deep.GetTextImage().GetColorFormat());
    // With the text image in heap memory no context or bitmap is held between paintings, so
    // nothing is counted even though the overlay is alive.
    EXPECT_EQ(0, CmGdiFaults::LiveObjectCount());
    ExpectSystemError([&] { Painted(deep, frame); }, "Unable to acquire resource");
}

TEST_F(TextOverlayTest, DrawingFailuresAreReportedAndReleaseEveryObject)
{
    const int heap = NmPlatform::RC_BITBLT | NmPlatform::RC_PALETTE; // no DIB section, with a palette
    const struct
    {
        int rasterCaps;
        EmGdiCall call;
        // The number of calls that succeed before the failing one: 0 hits the measuring pass and 1
        // the painting pass after growing.
        uint32_t skip;
        const char* message;
    } cases[] = {
        {0x89, EmGdiCall::CreateSolidBrush, 0, "Unable to acquire resource"},
        {0x89, EmGdiCall::FillRect, 0, "Unable to initialize text background"},
        {0x89, EmGdiCall::FillRect, 1, "Unable to initialize text background"},
        {0x89, EmGdiCall::CreateDIBSection, 0, "Unable to acquire resource"},
        {heap, EmGdiCall::CreateICA, 0, "Unable to acquire resource"},
        {heap, EmGdiCall::CreateCompatibleDC, 0, "Unable to acquire resource"},
        {heap, EmGdiCall::CreateBitmap, 0, "Unable to acquire resource"},
        {heap, EmGdiCall::CreateBitmap, 1, "Unable to acquire resource"},
        {heap, EmGdiCall::SelectObject, 0, "Unable to acquire resource"},
        {heap, EmGdiCall::CreatePalette, 0, "Unable to acquire resource"},
        {heap, EmGdiCall::CreatePalette, 1, "Unable to acquire resource"},
        {heap, EmGdiCall::GetDIBits, 0, "Unable to retrieve bitmap from device context"},
    };
    const CmImage frame = Frame(200, 80);
    for (const auto& c : cases)
    {
        SCOPED_TRACE("raster caps " + std::to_string(c.rasterCaps) + ", call " +
                     std::to_string(static_cast<int>(c.call)) + ", skip " + std::to_string(c.skip));
        CmGdiFaults::Clear();
        CmGdiFaults::InjectDisplay(32, 1, c.rasterCaps);
        // Built before the fault is set, so the constructor's 1 x 1 text image succeeds. The
        // failing CreateDIBSection is therefore the one made when the image grows.
        CmTextOverlay overlay("12:34:56", kTimeStamp, "");
        CmGdiFaults::InjectFailure(c.call, 1, c.skip);
        ExpectSystemError([&] { Painted(overlay, frame); }, c.message);
        // The overlay recovers once the drawing calls work again.
        CmGdiFaults::InjectFailure(c.call, 0);
        // No overlay was stored by the failed Execute, so this one starts painting again.
        EXPECT_GT(InkOf(Painted(overlay, frame)).white, 50u);
    }
}

TEST_F(TextOverlayTest, CloneCarriesTextFontAndPlacement)
{
    SmOverlayParameters parameters(AlignRight | AlignBottom | Scale);
    parameters.m_scalingFactor = 0.1;
    CmTextOverlay overlay("Gate 3", parameters, "DejaVu Serif");
    // Set after construction, so the clone has to receive the flags as well as the constructor
    // arguments.
    overlay.AddFlags(TransformationPreferSpeed);
    const CmImage frame = Frame(320, 240);
    const CmImage expected = Painted(overlay, frame);
    // The clone starts with its own 1 x 1 text image and no painting; equal bytes therefore mean
    // that text, font, scale and placement all came across.
    const std::unique_ptr<CmTextOverlay> clone(overlay.Clone());
    EXPECT_EQ(overlay.GetFlags(), clone->GetFlags());
    EXPECT_TRUE(SameBytes(expected.Allocator().GetPlane(0), Painted(*clone, frame).Allocator().GetPlane(0)));
    const SmInk ink = InkOf(expected);
    // The frame is 320 x 240, so the ink must end within six columns of the right edge and ten
    // rows of the bottom.
    EXPECT_GE(ink.right, 314u);
    EXPECT_GT(ink.bottom, 230u);
}

// ffmpeg's drawtext with the same font file, size, colours and shadow on the same frame puts the
// same white ink onto it, stroke for stroke within a pixel (its outlines are smoothed).
TEST_F(TextOverlayTest, TimeStampMatchesFfmpegsDrawtextOnTheSameFrame)
{
    // Resolves the face name to a file, since drawtext is given a font file while the overlay asks
    // for the font by name.
    const std::string file = NmTestSupport::CommandOutput("fc-match -f '%{file}' 'DejaVu Sans'");
    ASSERT_FALSE(file.empty());
    const uint64_t width = 360;
    const uint64_t height = 90;
    SmOverlayParameters parameters(AlignLeft | AlignTop | Scale);
    // 90 x 0.44 is 39.6, which rounds to 40; the text image is then 41 rows high with its shadow
    // row.
    parameters.m_scalingFactor = 0.44; // cell height 40: DejaVu Sans at 34 pixels per em
    CmTextOverlay overlay("Quelmark 12:34:56", parameters, "DejaVu Sans");
    const CmImage frame = Frame(width, height, RGB24);
    const CmImage ours = Painted(overlay, frame);
    ASSERT_EQ(41u, overlay.GetTextImage().GetHeight());

    std::vector<uint8_t> input(width * height * 3);
    for (size_t i = 0; i < input.size(); i += 3)
    {
        input[i] = kFrame.red;
        input[i + 1] = kFrame.green;
        input[i + 2] = kFrame.blue;
    }
    const std::vector<uint8_t> reference = NmFfmpegTest::FfmpegRaw(
        input, "rgb24", width, height,
        "drawtext=fontfile=" + file +
            ":text='Quelmark 12\\:34\\:56':fontsize=34:fontcolor=white:shadowcolor=black:shadowx=1:shadowy=1:"
            "ft_load_flags=monochrome:x=0:y=0",
        "rgb24");
    ASSERT_EQ(width * height * 3, reference.size());

    const auto oursInk = [&](int x, int y)
    { return At(ours, static_cast<uint64_t>(x), static_cast<uint64_t>(y)) == kWhite; };
    const auto theirsInk = [&](int x, int y)
    {
        const uint8_t* p = reference.data() + (static_cast<uint64_t>(y) * width + static_cast<uint64_t>(x)) * 3;
        // Smoothed edges count as ink only when nearly white. Red decides on the plain frame: from
        // 40 it passes 191 at about 70 percent coverage, later than green or blue.
        return p[0] > 191 && p[1] > 191 && p[2] > 191;
    };
    const NmPlatform::NmGdiTest::SmInkComparison comparison =
        NmPlatform::NmGdiTest::CompareInk(oursInk, theirsInk, static_cast<int>(width), static_cast<int>(height));
    // Both start at the frame's top left, within the glyphs' bearings.
    EXPECT_LE(comparison.ours.left, 4);
    EXPECT_LE(comparison.ours.top, 12);
    EXPECT_LE(std::abs(comparison.theirs.left - comparison.ours.left), 2);
    EXPECT_GT(comparison.ink, 1000);
    // Each overlay's strokes may differ slightly at the edges, so the comparison asks that no ink
    // lies far from its counterpart instead of asking for equal pixels.
    EXPECT_EQ(0, comparison.far) << "of " << comparison.ink << " ink pixels";
    // Away from the text the frame is untouched.
    EXPECT_EQ(0u, InkOf(ours).other);
    // The text image is 41 rows high and sits at the top, so no ink may reach below it.
    EXPECT_LE(InkOf(ours).bottom, 41u);
}
