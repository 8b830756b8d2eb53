/*
 * Checks the overlay against hand-worked samples, against a per-byte recomputation of its formula
 * and against pixman. Small helpers build masks, flat pictures and caller-owned memory, and most
 * results come from Tinted, which runs a temporary overlay into an empty image. Separate tests
 * cover the colour constants, the choice of mask column and row, the bytes that must stay
 * untouched, the refusals, and the agreement of in-place with two-image runs. Random input comes
 * from fixed seeds, so a failure repeats.
 */
#include "MediaProcessing/Image/SemitransparentMaskOverlay.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;

namespace
{
// The cells are listed row by row and there must be width * height of them. They are stored one by
// one through GetPixelAddress, because a row of the image may be longer than its width.
CmImage Mask(uint64_t width, uint64_t height, const std::vector<uint8_t>& cells)
{
    CmImage mask;
    mask.Allocate(width, height, Gray, 0);
    const auto& plane = mask.Allocator().GetWriteablePlane(0);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
            plane.GetPixelAddress(x, y)[0] = cells[y * width + x];
    return mask;
}

CmImage Uniform(color_format_t format, uint64_t width, uint64_t height, uint32_t subColorFormat, uint8_t value)
{
    CmImage image = Prefilled(format, width, height, value);
    // Set through a cast, so a test can also store a number outside the range that the overlay
    // accepts, such as 4 in the refusal cases.
    image.GetAttributes().m_subColorFormat = static_cast<color_subformat_t>(subColorFormat);
    return image;
}

// A single-plane picture in caller memory whose every byte, row padding included, is `fill`.
struct SmCallerMemory
{
    // The five extra bytes make each row longer than its pixels, so a write past the last pixel
    // lands in padding that a test can inspect.
    SmCallerMemory(color_format_t format, uint64_t width, uint64_t height, uint64_t pixelStride, uint8_t fill)
        : rowStride(width * pixelStride + 5)
        , bytes(rowStride * height, fill)
        , image(std::make_unique<CmStaticImageAllocator>(width, height, format, rowStride, bytes.data()))
    {
    }
    // The order of these members matters: they are initialised as declared, rowStride sizes bytes,
    // and image is given the address of bytes. Resizing bytes later could leave image pointing at
    // freed memory.
    uint64_t rowStride;
    std::vector<uint8_t> bytes;
    CmImage image;
};

// The result starts empty, so this takes the path that allocates the destination and copies the
// untinted pixels, never the in-place one.
CmImage Tinted(const CmImage& source, const CmImage& mask, uint8_t r, uint8_t g, uint8_t b, uint8_t opacity)
{
    CmImage result;
    CmSemitransparentMaskOverlay(mask, r, g, b, opacity).Execute(source, result);
    return result;
}
} // namespace

TEST(SemitransparentMaskOverlay, TintedSamples)
{
    // Constants by the YCbCr equations of each sub-colour format (worked out apart); the input
    // 200 shows the weight: 200 * 16448 >> 16 = 50 at opacity 191, 200 * 39835 >> 16 = 121 at 100.
    const struct
    {
        color_format_t format;
        uint32_t subColorFormat;
        uint8_t red, green, blue, opacity;
        // For interleaved formats the entries follow the byte order in memory, so BGRA lists blue
        // first and the opacity last. On black the old sample adds nothing, which leaves the bare
        // constants.
        std::vector<uint8_t> onBlack; // per byte of a pixel, or per plane
        std::vector<uint8_t> on200;
    } cases[] = {
        {BGR24, NotApplicable, 100, 255, 100, 191, {75, 191, 75}, {125, 241, 125}},
        {RGB24, NotApplicable, 200, 30, 240, 255, {200, 30, 240}, {200, 30, 240}},
        {BGRA, NotApplicable, 200, 30, 240, 100, {94, 12, 78, 100}, {215, 133, 199, 221}},
        {RGBA, NotApplicable, 200, 30, 240, 0, {0, 0, 0, 0}, {200, 200, 200, 200}},
        {Gray, JFIF, 0, 80, 0, 255, {47}, {47}},
        {YCbCr444_Planar, JFIF, 0, 80, 0, 255, {47, 101, 95}, {47, 101, 95}},
        {YCbCr444_Planar, FullRange, 0, 80, 0, 255, {47, 102, 94}, {47, 102, 94}},
        {YCbCr420_Planar, BT601, 0, 80, 0, 255, {56, 105, 99}, {56, 105, 99}},
        {YCbCr422_Planar, JFIF, 100, 255, 100, 191, {143, 57, 47}, {193, 107, 97}},
    };
    // One cell covers a picture of any size: for width 6 the eighth rule gives (6 + 7) / 8 = 1
    // column, and interleaved pixels scale to column 0.
    const CmImage everywhere = Mask(1, 1, {1});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.subColorFormat));
        for (uint8_t input : {uint8_t(0), uint8_t(200)})
        {
            const std::vector<uint8_t>& expected = input == 0 ? c.onBlack : c.on200;
            const CmImage result =
                Tinted(Uniform(c.format, 6, 4, c.subColorFormat, input), everywhere, c.red, c.green, c.blue, c.opacity);
            ASSERT_EQ(c.format, result.GetColorFormat());
            const auto& planes = result.Allocator();
            // The same test that Execute makes: interleaved pixels take one expected value per
            // byte, while planar and gray pictures take one per plane.
            const bool interleaved = planes.GetNumberOfPlanes() == 1 && planes.GetPlane(0).GetBytesPerPixel() > 1;
            for (uint64_t p = 0; p < planes.GetNumberOfPlanes(); ++p)
                for (uint64_t y = 0; y < planes.GetPlane(p).GetHeight(); ++y)
                    for (uint64_t x = 0; x < planes.GetPlane(p).GetWidth(); ++x)
                        for (uint64_t b = 0; b < planes.GetPlane(p).GetBytesPerPixel(); ++b)
                            ASSERT_EQ(expected[interleaved ? b : p], Sample(result, p, x, y, b))
                                << "input " << int(input) << " plane " << p << " byte " << b;
        }
    }
}

TEST(SemitransparentMaskOverlay, MaskColumns)
{
    // White at full opacity on black: a tinted gray sample becomes 255.
    const struct
    {
        const char* rule;
        color_format_t format;
        uint64_t width, maskWidth;
        // Several rows are chosen so that another rule would fail. Scaling 3 samples onto 5
        // columns would give 0, 1, 3 instead of 0, 2, 4, and a quarter shift on the BGR24 case
        // would put sample 3 in column 0 instead of 1.
        std::vector<uint64_t> columns; // the mask column of each sample
    } cases[] = {
        {"an eighth", Gray, 9, 2, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"a quarter", Gray, 8, 2, {0, 0, 0, 0, 1, 1, 1, 1}},
        {"a half", Gray, 6, 3, {0, 0, 1, 1, 2, 2}},
        {"full", Gray, 5, 5, {0, 1, 2, 3, 4}},
        {"twice the plane", Gray, 3, 6, {0, 2, 4}},
        {"twice the plane, rounded up", Gray, 3, 5, {0, 2, 4}},
        {"scaled", Gray, 5, 7, {0, 1, 2, 4, 5}},
        {"interleaved pixels always scale", BGR24, 5, 2, {0, 0, 0, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rule);
        // Gray needs a sub-colour format to be accepted, and FullRange gives white a luma of 255;
        // BGR24 needs none.
        const CmImage black = Uniform(c.format, c.width, 2, c.format == Gray ? FullRange : NotApplicable, 0);
        // One cell is set at a time, so each sample must light up for its own column and stay
        // black for the others. In the scaled case, columns 3 and 6 belong to no sample and must
        // tint nothing.
        for (uint64_t cell = 0; cell < c.maskWidth; ++cell)
        {
            std::vector<uint8_t> cells(c.maskWidth, 0);
            cells[cell] = 1;
            const CmImage result = Tinted(black, Mask(c.maskWidth, 1, cells), 255, 255, 255, 255);
            // The mask has a single row, so both picture rows must show the same pattern.
            for (uint64_t y = 0; y < 2; ++y)
                for (uint64_t x = 0; x < c.width; ++x)
                    EXPECT_EQ(c.columns[x] == cell ? 255 : 0, Sample(result, 0, x, y)) << "cell " << cell << " x " << x;
        }
    }
}

TEST(SemitransparentMaskOverlay, MaskRowsAndChromaCells)
{
    // A 4 x 3 mask on 640 x 480: pixel (159, 159) lies in cell (0, 0), (160, 160) in cell (1, 1).
    std::vector<uint8_t> cells(12, 0);
    // Row 1, column 1 of a mask four cells wide.
    cells[1 * 4 + 1] = 1;
    const CmImage rgb = Tinted(Uniform(BGR24, 640, 480, NotApplicable, 0), Mask(4, 3, cells), 255, 255, 255, 255);
    EXPECT_EQ(255, Sample(rgb, 0, 160, 160));
    EXPECT_EQ(0, Sample(rgb, 0, 159, 159));
    // Column 160 * 4 / 640 = 1 but row 159 * 3 / 480 = 0, so being in the right column alone is
    // not enough.
    EXPECT_EQ(0, Sample(rgb, 0, 160, 159));
    // The last pixel of the cell: 319 * 4 / 640 and 319 * 3 / 480 both truncate to 1. One pixel
    // further right, 320 * 4 / 640 is 2.
    EXPECT_EQ(255, Sample(rgb, 0, 319, 319));
    EXPECT_EQ(0, Sample(rgb, 0, 320, 319));

    // A mask made for the whole 4:2:0 picture: luma sample x uses column x, chroma sample x
    // column 2 x, so the chroma planes follow the even cells only.
    const CmImage yuv =
        Tinted(Uniform(YCbCr420_Planar, 8, 2, JFIF, 0), Mask(8, 1, {0, 0, 1, 1, 0, 1, 0, 0}), 255, 255, 255, 255);
    // Luma follows all eight cells. Set cells 3 and 5 are odd, so no chroma sample reads them:
    // chroma sample 2 reads cell 4, which is clear, and stays 0 although luma sample 5 is tinted.
    const std::vector<int> luma = {0, 0, 255, 255, 0, 255, 0, 0};
    for (uint64_t x = 0; x < 8; ++x)
        EXPECT_EQ(luma[x], Sample(yuv, 0, x, 0)) << x;
    // White's chroma is 128 (rounded from 128 + 0.499).
    const std::vector<int> chroma = {0, 128, 0, 0};
    for (uint64_t x = 0; x < 4; ++x)
    {
        EXPECT_EQ(chroma[x], Sample(yuv, 1, x, 0)) << x;
        EXPECT_EQ(chroma[x], Sample(yuv, 2, x, 0)) << x;
    }
}

TEST(SemitransparentMaskOverlay, EveryWrittenByteFollowsTheWeightAndTheRestIsLeftAlone)
{
    // Widths around the sixteen- and 48-byte steps, a mask of uneven cells, caller memory with
    // padding: RGBA writes four bytes, RGB24 three, RGB32 three (its fourth byte is no colour).
    const struct
    {
        color_format_t format;
        uint64_t pixelStride;
        uint64_t written;
        // The fourth entry is a filler: the check below takes the opacity for byte 3, and RGB24
        // and BGR32 have no fourth written byte.
        uint8_t constants[4]; // colour (10, 120, 230)
    } formats[] = {
        {RGBA, 4, 4, {10, 120, 230, 0}},
        {BGRA, 4, 4, {230, 120, 10, 0}},
        {RGB24, 3, 3, {10, 120, 230, 0}},
        {BGR32, 4, 3, {230, 120, 10, 0}},
    };
    std::mt19937 random(5);
    std::vector<uint8_t> cells(7 * 5);
    // About a third of the cells are cleared and the rest get arbitrary values, so the test also
    // shows that any value other than 0 counts as set.
    for (uint8_t& cell : cells)
        cell = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
    const CmImage mask = Mask(7, 5, cells);
    for (const auto& f : formats)
        for (uint64_t width : {1u, 5u, 11u, 12u, 13u, 16u, 17u, 47u, 61u, 100u})
            for (int opacity : {0, 1, 191, 255})
            {
                SCOPED_TRACE(std::to_string(f.format) + " width " + std::to_string(width) + " opacity " +
                             std::to_string(opacity));
                const CmImage source = MakePicture(f.format, width, 9, NotApplicable, static_cast<unsigned>(width));
                // The destination already has the right size and format, and the checks below read
                // its bytes directly, so they depend on Execute writing into this memory instead
                // of replacing it. The 0xA5 fill exposes stray writes.
                SmCallerMemory destination(f.format, width, 9, f.pixelStride, 0xA5);
                CmSemitransparentMaskOverlay(mask, 10, 120, 230, static_cast<uint8_t>(opacity))
                    .Execute(source, destination.image);
                // Must truncate exactly as Execute does, since the comparison below allows no
                // tolerance.
                const uint32_t weight = static_cast<uint32_t>(((255 - opacity) * 65536) / 255);
                for (uint64_t y = 0; y < 9; ++y)
                    for (uint64_t i = 0; i < destination.rowStride; ++i)
                    {
                        // Bytes of the row padding give an x of width or more, so the one
                        // condition below covers both the padding and the unwritten fourth byte of
                        // BGR32.
                        const uint64_t x = i / f.pixelStride;
                        const uint64_t b = i % f.pixelStride;
                        const uint8_t out = destination.bytes[y * destination.rowStride + i];
                        if (x >= width || b >= f.written)
                        {
                            ASSERT_EQ(0xA5, out) << "byte " << i << " of row " << y << " was written";
                            continue;
                        }
                        const uint8_t in = Sample(source, 0, x, y, b);
                        // These formats are interleaved, so the column scales even where the width
                        // would fit a shift rule: at width 13, x = 2 gives 2 * 7 / 13 = 1.
                        const bool tinted = cells[(y * 5 / 9) * 7 + x * 7 / width] != 0;
                        const uint8_t constant = b == 3
                                                     ? static_cast<uint8_t>(opacity)
                                                     : static_cast<uint8_t>(f.constants[b] * opacity / 255.0 + 0.499);
                        // The general formula gives the same at both ends, as opacity 0 means
                        // weight 65536 with constant 0, and opacity 255 means weight 0. At opacity
                        // 1 the weight is 65278, so an input of 200 under a constant of 0 drops to
                        // 199.
                        const uint8_t expected = !tinted        ? in
                                                 : opacity == 0 ? in
                                                 : opacity == 255
                                                     ? constant
                                                     : static_cast<uint8_t>(((in * weight) >> 16) + constant);
                        ASSERT_EQ(expected, out) << "pixel " << x << "," << y << " byte " << b;
                    }
            }
}

TEST(SemitransparentMaskOverlay, ImagesItCannotTintAreRefusedBeforeAnySampleIsWritten)
{
    const char* location = "NmMediaProcessing::CmSemitransparentMaskOverlay::Execute";
    const CmImage mask = Mask(2, 2, {1, 1, 1, 1});
    // Each altered mask differs from the good one in a single attribute, so the expected message
    // can come from one check alone.
    CmImage fieldMask = mask;
    fieldMask.GetAttributes().m_interlacing = TwoFieldsInterleavedTopFirst;
    CmImage turnedMask = mask;
    turnedMask.GetAttributes().m_orientation.m_quarterTurns = 1;

    CmImage fields = Uniform(Gray, 8, 8, JFIF, 7);
    fields.GetAttributes().m_interlacing = TopFieldOnly;
    const struct
    {
        const char* name;
        CmImage image;
        // A reference, so the masks declared above have to outlive the table; the images are held
        // by value.
        const CmImage& mask;
        const char* message;
    } cases[] = {
        {"image with fields", fields, mask, "Mask cannot be interlaced and cannot be applied to interlaced images"},
        {"mask with fields", Uniform(Gray, 8, 8, JFIF, 7), fieldMask,
         "Mask cannot be interlaced and cannot be applied to interlaced images"},
        {"turned mask", Uniform(Gray, 8, 8, JFIF, 7), turnedMask, "Image and mask do not agree on orientation"},
        {"NV12", Uniform(NV12, 8, 8, BT601, 7), mask,
         "Semitransparent mask overlay does not support the given colour format"},
        {"gray without sub-colour format", Uniform(Gray, 8, 8, NotApplicable, 7), mask,
         "Semitransparent mask overlay does not support the given colour format"},
        {"YCbCr without sub-colour format", Uniform(YCbCr420_Planar, 8, 8, NotApplicable, 7), mask,
         "Semitransparent mask overlay does not support the given colour format"},
        {"unknown sub-colour format", Uniform(YCbCr444_Planar, 8, 8, 4, 7), mask,
         "Semitransparent mask overlay does not support the given colour format"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmSemitransparentMaskOverlay overlay(c.mask, 255, 0, 0, 128);
        // A working copy, so that c.image stays as the reference for what the picture held before
        // the call.
        CmImage image = c.image;
        // The one-argument call must report the same location as the two-argument one, so it has
        // to end in the same Execute.
        ExpectError([&] { overlay.Execute(image); }, c.message, 2, location);
        EXPECT_TRUE(SamePictures(c.image, image));
        // Filled with 99, unlike the source's 7, so a copied or tinted sample would show. It must
        // also survive the refusal, which means that the checks have to come before the
        // destination is allocated.
        CmImage destination = Uniform(c.image.GetColorFormat(), 8, 8, JFIF, 99);
        const CmImage before = destination;
        ExpectError([&] { overlay.Execute(image, destination); }, c.message, 2, location);
        EXPECT_TRUE(SamePictures(before, destination));
    }
}

TEST(SemitransparentMaskOverlay, InPlaceAndClonedTintTheSameAndLeaveSharersAlone)
{
    const CmImage mask = Mask(3, 2, {1, 0, 1, 0, 1, 0});
    // Const, while Execute is not, so each run below works on a clone; the temporary unique_ptr
    // deletes it at the end of the statement.
    const CmSemitransparentMaskOverlay overlay(mask, 100, 255, 100, 191);
    for (color_format_t format : {BGRA, YCbCr420_Planar})
    {
        SCOPED_TRACE(format);
        const CmImage source = MakePicture(format, 33, 17, format == BGRA ? NotApplicable : JFIF, 3);
        CmImage expected;
        std::unique_ptr<CmSemitransparentMaskOverlay>(overlay.Clone())->Execute(source, expected);
        // Guards the comparisons below, which would also hold if nothing were tinted.
        EXPECT_FALSE(SamePictures(source, expected));

        // Passing one object twice takes the in-place path, which compares addresses. The untinted
        // pixels are then skipped instead of copied, and the result must not differ.
        CmImage sameObject = source;
        std::unique_ptr<CmSemitransparentMaskOverlay>(overlay.Clone())->Execute(sameObject, sameObject);
        CmImage inPlace = source;
        std::unique_ptr<CmSemitransparentMaskOverlay>(overlay.Clone())->Execute(inPlace);
        EXPECT_TRUE(SamePictures(expected, sameObject));
        EXPECT_TRUE(SamePictures(expected, inPlace));
        // The picture is made again from the same seed to prove that tinting the copies in place
        // did not reach the image they were copied from.
        EXPECT_TRUE(SamePictures(MakePicture(format, 33, 17, JFIF, 3), source));
    }
}

TEST(SemitransparentMaskOverlay, BgraTintIsPixmanOverOfTheColourThroughTheMask)
{
    // pixman composites the colour premultiplied by the opacity, as a solid of that alpha, OVER
    // the frame through an a8 mask that is 255 in the set cells; it rounds where the tint
    // truncates, so samples may differ by one.
    const uint64_t width = 203;
    const uint64_t height = 61;
    std::vector<uint8_t> cells(5 * 4);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = i % 3 == 0 ? 0 : 1;
    const CmImage source = MakePicture(BGRA, width, height, NotApplicable, 11);
    for (int opacity : {1, 64, 191, 254})
    {
        SCOPED_TRACE(opacity);
        const CmImage result = Tinted(source, Mask(5, 4, cells), 40, 200, 160, static_cast<uint8_t>(opacity));

        CmImage reference = source;
        const auto& plane = reference.Allocator().GetWriteablePlane(0);
        // PIXMAN_a8r8g8b8 describes a 32-bit word, which on a little-endian machine lies in memory
        // as blue, green, red, alpha, the order of BGRA.
        pixman_image_t* frame =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<uint32_t*>(plane.GetData()),
                                     static_cast<int>(plane.GetRowStride()));
        // Rounds to eight bits first, as the overlay does for its constants, then multiplies by
        // 257 to spread 0..255 over 0..65535. For 200 at opacity 191 that is 150 * 257 = 38550.
        const auto premultiplied = [opacity](unsigned v)
        { return static_cast<uint16_t>(static_cast<unsigned>(v * opacity / 255.0 + 0.499) * 257); };
        const pixman_color_t colour{premultiplied(40), premultiplied(200), premultiplied(160),
                                    static_cast<uint16_t>(opacity * 257)};
        pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
        // pixman wants row strides in whole 32-bit words, so a width of 203 takes 204 bytes.
        // Storing the mask as uint32_t also gives it the alignment that pixman expects.
        const int maskStride = (width + 3) / 4 * 4;
        std::vector<uint32_t> maskBits(maskStride / 4 * height);
        auto* maskBytes = reinterpret_cast<uint8_t*>(maskBits.data());
        // Enlarges the cells with the same truncating division that the overlay uses for
        // interleaved pixels, so the cell borders fall on the same pixels in both pictures.
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x)
                maskBytes[y * maskStride + x] = cells[(y * 4 / height) * 5 + x * 5 / width] != 0 ? 255 : 0;
        pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, width, height, maskBits.data(), maskStride);
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, frame, 0, 0, 0, 0, 0, 0, width, height);
        // Released before the comparison, because a failed ASSERT leaves the test at once. pixman
        // does not own the pixel memory it was handed, so reference can still be read.
        pixman_image_unref(mask);
        pixman_image_unref(solid);
        pixman_image_unref(frame);

        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x)
                for (uint64_t b = 0; b < 4; ++b)
                    ASSERT_NEAR(Sample(reference, 0, x, y, b), Sample(result, 0, x, y, b), 1)
                        << x << "," << y << " byte " << b;
    }
}
