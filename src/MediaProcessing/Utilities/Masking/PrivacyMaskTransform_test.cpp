/*
 * Masks generated pictures and compares the bytes with results reached another way: a box mean in
 * Python, colours listed per format, or ffmpeg's filters. In most tests MakeGrid turns rows of
 * digits into a grid, where 0 leaves a cell alone and another digit picks the method added under
 * that number. Masked then runs the transform into a fresh image, and PlaneBytes or Raw flattens
 * pictures for comparison. The blur test needs Python and the orientation test needs ffmpeg when
 * they run. The remaining tests cover errors, the choice of descriptor, lifting removable masks
 * and cloning.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransform.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/IPP/IPPError.h"
#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Utilities/Masking/IPPDescriptor.h"
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace NmMediaProcessing;
using NmMediaProcessing::NmConvertTest::MakePicture;
using NmMediaProcessing::NmConvertTest::Prefilled;
using NmMediaProcessing::NmConvertTest::Raw;
using Grid = CmPrivacyMaskGridDefinition;
using NmMediaProcessing::NmMaskTest::MakeGrid;

namespace
{
// Builds a new transform for each call, so no setting carries over from one case to the next. The
// source stays a separate image, which lets callers compare it with the result.
CmImage Masked(const CmImage& picture, const Grid& grid, bool removableMasksLifted = false)
{
    CmPrivacyMaskTransform transform(SmPrivacyMaskSettings(grid), removableMasksLifted);
    CmImage result;
    transform.Execute(picture, result);
    return result;
}

// Gives the plane's pixels without gaps, so that pixel x,y starts at byte (y * width + x) *
// stride. The Python script indexes its input by the same formula.
std::vector<uint8_t> PlaneBytes(const CmImage& image, uint64_t index)
{
    const auto& plane = image.Allocator().GetPlane(index);
    std::vector<uint8_t> bytes;
    // Each row is fetched by its own address, because rows may lie further apart in memory than
    // their pixels need. Copying the plane as one block would take such padding along.
    for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        bytes.insert(bytes.end(), plane.GetPixelAddress(0, y),
                     plane.GetPixelAddress(0, y) + plane.GetWidth() * plane.GetPixelStride());
    return bytes;
}

// Plane 0 blurred by a plain box mean in python: every pixel of a listed cell becomes the
// rounded mean of the k x k pixels around it, edge pixels repeated outwards.
std::vector<uint8_t> PythonBlur(const std::vector<uint8_t>& plane, uint64_t width, uint64_t height,
                                uint64_t pixelStride, uint64_t channels, const Grid& grid,
                                const std::vector<std::string>& cells)
{
    // The plane travels in a file and only its path and the numbers go on the command line. The
    // directory object is declared first and lives until the function returns, so it outlasts the
    // command that reads the file.
    NmTestSupport::CmTempDirectory directory;
    NmConvertTest::WriteFile(directory / "plane", plane);
    const auto [columns, rows] = grid.GetSize();
    // The script reads from d and writes to out, so a blurred cell never feeds into its neighbour.
    // Cell edges are rounded half up by e. The last formula is the mean rounded half up in whole
    // numbers: with k = 3, a sum of 40 gives (80 + 9) // 18 = 4, and a sum of 41 gives 91 // 18 =
    // 5.
    std::string command = NmTestSupport::PythonCommand() +
                          " -c \"import math, sys\n"
                          "a = sys.argv; d = open(a[1], 'rb').read(); w, h, ps, ch, n, m = map(int, a[2:8])\n"
                          "out = bytearray(d)\n"
                          "e = lambda i, s: int(math.floor(i * s + 0.5))\n"
                          "for cell in a[8:]:\n"
                          "  c, r, k = map(int, cell.split(',')); half = k // 2\n"
                          "  for y in range(e(r, h / m), e(r + 1, h / m)):\n"
                          "    for x in range(e(c, w / n), e(c + 1, w / n)):\n"
                          "      for z in range(ch):\n"
                          "        s = sum(d[(min(max(y + j, 0), h - 1) * w + min(max(x + i, 0), w - 1)) * ps + z]\n"
                          "                for j in range(-half, half + 1) for i in range(-half, half + 1))\n"
                          "        out[(y * w + x) * ps + z] = (2 * s + k * k) // (2 * k * k)\n"
                          "print(out.hex())\" " +
                          NmTestSupport::ShellQuoted(directory / "plane");
    // The order must match the script's unpacking of a[2:8] into w, h, ps, ch, n, m. The cells
    // follow from a[8:] on.
    for (const uint64_t v : {width, height, pixelStride, channels, columns, rows})
        command += " " + std::to_string(v);
    for (const std::string& cell : cells)
        command += " " + cell;
    const std::string hex = NmTestSupport::CommandOutput(command);
    std::vector<uint8_t> bytes;
    // Two hex digits make one byte. The bound i + 1 < size leaves out a single newline at the end
    // of the output, and an empty output gives an empty vector, which then fails the comparison
    // with the plane.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
} // namespace

// Every layout's plane 0 against the python box mean, with cells at the picture's edges and
// corners, two kernel sizes at once (every method reads the unblurred picture) and a level whose
// kernel is 1. The other planes and RGB32's fourth byte stay as they were, and so does the source.
TEST(PrivacyMaskTransform, BlurIsTheBoxMeanOverRepeatedEdgePixels)
{
    const struct
    {
        color_format_t format;
        uint32_t subFormat;
        // The number of leading bytes of a pixel that are blurred, which can be less than the
        // pixel stride. RGB32 has 3 of 4, so its last byte is expected unchanged, while BGRA has 4
        // and its alpha is averaged too.
        uint64_t channels;
    } layouts[] = {{Gray, NotApplicable, 1},
                   {YCbCr420_Planar, BT601, 1},
                   {RGB24, NotApplicable, 3},
                   {RGB32, NotApplicable, 3},
                   {BGRA, NotApplicable, 4}};
    // Four columns and three rows. Methods 2 and 3 appear in several cells each, and the 4 at
    // column 2, row 1 is missing from the cells given to PythonBlur below, since a kernel of 1
    // changes nothing.
    const Grid grid = MakeGrid({"2300", "0042", "3002"},
                               [](Grid& g)
                               {
                                   g.AddBlurryMethod(2, false, 100);
                                   g.AddBlurryMethod(3, false, 60);
                                   g.AddBlurryMethod(4, false, 10);
                               });
    // A quarter of the shorter side is 5 and 7: levels 100 and 60 give k = 5 and 3, then 7 and 5;
    // level 10 gives 1 on both.
    const struct
    {
        // Neither size divides evenly by the grid, so cell edges are rounded as well: 37 pixels
        // over 4 columns put the edges at 0, 9, 19, 28 and 37, where 18.5 goes up to 19.
        uint64_t width, height;
        std::string k100, k60;
    } sizes[] = {{37, 23, "5", "3"}, {41, 29, "7", "5"}};
    for (const auto& layout : layouts)
        for (const auto& size : sizes)
        {
            SCOPED_TRACE(::testing::Message() << "format " << layout.format << " " << size.width << "x" << size.height);
            const auto seed = static_cast<unsigned>(size.width + layout.format);
            const CmImage picture = MakePicture(layout.format, size.width, size.height, layout.subFormat, seed);
            const CmImage result = Masked(picture, grid);
            // Each cell is written as column, row and kernel size, and must be kept in step with
            // the digits of the grid above.
            EXPECT_EQ(PythonBlur(PlaneBytes(picture, 0), size.width, size.height,
                                 picture.Allocator().GetPlane(0).GetPixelStride(), layout.channels, grid,
                                 {"0,0," + size.k100, "1,0," + size.k60, "3,1," + size.k100, "0,2," + size.k60,
                                  "3,2," + size.k100}),
                      PlaneBytes(result, 0));
            for (uint64_t p = 1; p < picture.Allocator().GetNumberOfPlanes(); ++p)
                EXPECT_EQ(PlaneBytes(picture, p), PlaneBytes(result, p)) << "plane " << p;
            // The same arguments and seed produce the same picture again, so this shows what the
            // source held before masking.
            EXPECT_EQ(Raw(MakePicture(layout.format, size.width, size.height, layout.subFormat, seed)), Raw(picture));
        }
}

// The left half filled in each format's own bytes, the right half untouched.
TEST(PrivacyMaskTransform, FillsTakeTheColourInThePicturesFormat)
{
    // The BGR formats list their bytes in reverse order, and BGRA gets an opaque alpha of 255.
    // Black tells the YCbCr sub-formats apart: its luma is 16 in BT601's limited range and 0 in
    // full range, with both chroma values at the neutral 128.
    const struct
    {
        color_format_t format;
        uint32_t subFormat;
        uint8_t red, green, blue;
        std::vector<std::vector<int>> planes; // the bytes of a filled pixel per plane; -1 untouched
    } cases[] = {
        {RGB24, NotApplicable, 255, 0, 0, {{255, 0, 0}}},
        {BGR24, NotApplicable, 255, 0, 0, {{0, 0, 255}}},
        {BGRA, NotApplicable, 255, 0, 0, {{0, 0, 255, 255}}},
        {RGB32, NotApplicable, 255, 0, 0, {{255, 0, 0, -1}}},
        {BGR32, NotApplicable, 10, 20, 30, {{30, 20, 10, -1}}},
        {YCbCr420_Planar, BT601, 0, 0, 0, {{16}, {128}, {128}}},
        {YCbCr420_Planar, JFIF, 0, 0, 0, {{0}, {128}, {128}}},
        {YCbCr444_Planar, FullRange, 0, 0, 0, {{0}, {128}, {128}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " sub-format " << c.subFormat);
        const Grid grid = MakeGrid({"10"}, [&](Grid& g) { g.AddSolidMethod(1, false, c.red, c.green, c.blue); });
        // With a width of 12 the middle falls on a whole pixel in each plane: 6 in a full plane, 3
        // in a chroma plane that is 6 wide.
        const CmImage picture = MakePicture(c.format, 12, 6, c.subFormat, 3);
        const CmImage result = Masked(picture, grid);
        // This has to stop the test on a mismatch, because the loops below use the image's planes
        // and the expected lists under the same index.
        ASSERT_EQ(c.planes.size(), result.Allocator().GetNumberOfPlanes());
        for (uint64_t p = 0; p < c.planes.size(); ++p)
        {
            const auto& before = picture.Allocator().GetPlane(p);
            const auto& after = result.Allocator().GetPlane(p);
            for (uint64_t y = 0; y < after.GetHeight(); ++y)
                for (uint64_t x = 0; x < after.GetWidth(); ++x)
                    for (uint64_t b = 0; b < after.GetPixelStride(); ++b)
                    {
                        // The right half and the bytes marked -1 share one path: both become -1
                        // here and are then compared with the source byte.
                        const int filled = x < after.GetWidth() / 2 ? c.planes[p][b] : -1;
                        ASSERT_EQ(filled >= 0 ? filled : before.GetPixelAddress(x, y)[b],
                                  after.GetPixelAddress(x, y)[b])
                            << "plane " << p << " pixel " << x << "," << y << " byte " << b;
                    }
        }
    }
}

// Cell edges round to the nearest pixel of each plane: chroma planes follow on their own,
// smaller grid of pixels.
TEST(PrivacyMaskTransform, CellsCoverTheNearestPixelsOfEveryPlane)
{
    const struct
    {
        color_format_t format;
        uint64_t width;
        uint64_t firstColumn, lastColumn;                  // of 64
        // A cell runs from its rounded left edge to the pixel before the next cell's rounded edge.
        // Column 1 of 64 over 1000 pixels spans 15.625 to 31.25, which gives pixels 16 to 30.
        // Column 63 over a chroma plane of 500 starts at 492.1875, so at 492.
        std::vector<std::pair<uint64_t, uint64_t>> pixels; // first and last filled pixel per plane
    } cases[] = {
        {YCbCr420_Planar, 1920, 0, 7, {{0, 239}, {0, 119}, {0, 119}}},
        {Gray, 1000, 1, 1, {{16, 30}}},
        {Gray, 100, 1, 1, {{2, 2}}}, // 1.5625 rounds up to 2
        {YCbCr422_Planar, 1000, 63, 63, {{984, 999}, {492, 499}, {492, 499}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "format " << c.format << " columns " << c.firstColumn << " to " << c.lastColumn);
        std::string row(64, '0');
        for (uint64_t column = c.firstColumn; column <= c.lastColumn; ++column)
            row[column] = '1';
        const Grid grid = MakeGrid({row}, [](Grid& g) { g.AddSolidMethod(1, false, 0, 0, 0); });
        // The picture holds 7 in its bytes, a value that black does not take in any of these
        // planes, so a byte other than 7 marks a filled pixel. The grid has a single row, so
        // looking at pixel row 0 is enough.
        CmImage picture = Prefilled(c.format, c.width, 2, 7);
        picture.GetAttributes().m_subColorFormat = BT601;
        const CmImage result = Masked(picture, grid);
        for (uint64_t p = 0; p < c.pixels.size(); ++p)
        {
            const auto& plane = result.Allocator().GetPlane(p);
            for (uint64_t x = 0; x < plane.GetWidth(); ++x)
            {
                const bool filled = x >= c.pixels[p].first && x <= c.pixels[p].second;
                ASSERT_EQ(filled, plane.GetPixelAddress(x, 0)[0] != 7) << "plane " << p << " pixel " << x;
            }
        }
    }
}

// Cases where the picture comes out as it went in.
TEST(PrivacyMaskTransform, UnmaskedCellsAndLiftedRemovableMasksLeaveThePicture)
{
    // Methods 1 and 2 are removable and method 3 is not, but has level 0. Each case below
    // therefore has one reason of its own for leaving the picture alone.
    const auto methods = [](Grid& g)
    {
        g.AddSolidMethod(1, true, 255, 255, 255);
        g.AddBlurryMethod(2, true, 100);
        g.AddBlurryMethod(3, false, 0);
    };
    const struct
    {
        const char* what;
        std::vector<std::string> rows;
        bool lifted;
        color_format_t format;
    } cases[] = {
        {"no masked cell, in a format no fill takes", {"000", "000"}, false, NV12},
        {"removable methods lifted", {"120", "010"}, true, RGB24},
        {"level 0", {"333", "333"}, false, BGRA},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CmImage picture = MakePicture(c.format, 24, 16, NotApplicable, 5);
        EXPECT_EQ(Raw(picture), Raw(Masked(picture, MakeGrid(c.rows, methods), c.lifted)));
    }

    // Lowering the removable masks again masks the next picture.
    const CmImage picture = MakePicture(RGB24, 24, 16, NotApplicable, 5);
    // One transform serves both calls to Execute, so this also shows that the lifted flag is read
    // at each call and not fixed at construction.
    CmPrivacyMaskTransform transform(SmPrivacyMaskSettings(MakeGrid({"100", "000"}, methods)), true);
    CmImage result;
    transform.Execute(picture, result);
    EXPECT_EQ(Raw(picture), Raw(result));
    transform.SetRemovableMasksLifted(false);
    transform.Execute(picture, result);
    // The 24 x 16 picture has 8 x 8 cells here. Pixel 3,3 lies in the masked first cell and must
    // be white, while pixel 12,3 lies in the second column and must keep its source value.
    EXPECT_EQ(255, result.Allocator().GetPlane(0).GetPixelAddress(3, 3)[1]);
    EXPECT_EQ(picture.Allocator().GetPlane(0).GetPixelAddress(12, 3)[1],
              result.Allocator().GetPlane(0).GetPixelAddress(12, 3)[1]);
}

// The failures arise at different stages: a missing source, a fill colour that cannot be
// converted, and cells that fall outside the pixels of the plane. Each is checked by error type,
// and where possible by message or status.
TEST(PrivacyMaskTransform, PicturesItCannotMaskFail)
{
    const Grid solid = MakeGrid({std::string(64, '1')}, [](Grid& g) { g.AddSolidMethod(1, false, 0, 0, 0); });
    const Grid empty = MakeGrid({"00"}, [](Grid&) {});
    CmImage none;
    // The grid without masked cells must fail too, so the source has to be checked even when there
    // is nothing to mask.
    for (const Grid* grid : {&solid, &empty})
        NmImageTest::ExpectIntegrityError(
            [&] { CmPrivacyMaskTransform(SmPrivacyMaskSettings(*grid), false).Execute(none); },
            "No valid source image data", 1);

    // No conversion makes NV12 from RGB24, so its fills have no colour.
    CmImage nv12 = MakePicture(NV12, 16, 8, BT601, 1);
    // The same format passes in the test above when no cell is masked; it is the fill that fails.
    EXPECT_THROW(CmPrivacyMaskTransform(SmPrivacyMaskSettings(solid), false).Execute(nv12), NmError::CmIntegrityError);

    // 64 cells over 10 pixels: some cells get no pixel (a region of width 0), the last starts at
    // the plane's end.
    CmImage narrow = MakePicture(Gray, 10, 4, NotApplicable, 1);
    std::string second(64, '0');
    // Column 1 runs from 0.156 to 0.3125 pixels and both edges round to 0, so the region is empty
    // and the primitive reports a size error.
    second[1] = '1';
    const Grid empty_cell = MakeGrid({second}, [](Grid& g) { g.AddSolidMethod(1, false, 0, 0, 0); });
    try
    {
        CmPrivacyMaskTransform(SmPrivacyMaskSettings(empty_cell), false).Execute(narrow);
        // The try block is used instead of EXPECT_THROW because the status inside the exception is
        // checked as well. Without this line a call that does not throw would pass unnoticed.
        ADD_FAILURE() << "no error for a cell without pixels";
    }
    catch (const NmIPP::CmIPPError& e)
    {
        EXPECT_EQ(ippStsSizeErr, e.GetStatus());
    }
    std::string last(64, '0');
    // Column 63 starts at 9.84, which rounds to 10, one past the last pixel, 9. Asking for the
    // address of that pixel is what fails.
    last[63] = '1';
    const Grid last_cell = MakeGrid({last}, [](Grid& g) { g.AddBlurryMethod(1, false, 100); });
    CmImage square = MakePicture(Gray, 10, 10, NotApplicable, 1);
    NmImageTest::ExpectIntegrityError(
        [&] { CmPrivacyMaskTransform(SmPrivacyMaskSettings(last_cell), false).Execute(square); },
        "Argument x out of range", 2);
}

// A stride of 4 maps to two different descriptors, so the channel count decides whether the fourth
// byte belongs to the colour or is left alone.
TEST(PrivacyMaskTransform, DescriptorsFollowThePixelStrideAndChannels)
{
    const struct
    {
        uint64_t stride, channels;
        const std::type_info& type;
    } cases[] = {{1, 1, typeid(IPPDescriptorOneChannel)},
                 {3, 3, typeid(IPPDescriptorThreeChannel)},
                 {4, 3, typeid(IPPDescriptorThreeChannelAlpha)},
                 {4, 4, typeid(IPPDescriptorFourChannel)}};
    for (const auto& c : cases)
    {
        const std::unique_ptr<ImIPPDescriptor> descriptor = GetDescriptor(c.stride, c.channels);
        // Applying typeid to the dereferenced pointer yields the type of the object itself, not of
        // the interface it is held by.
        EXPECT_EQ(c.type, typeid(*descriptor)) << c.stride << " " << c.channels;
    }
    for (const uint64_t stride : {0, 2, 5, 8})
    {
        try
        {
            GetDescriptor(stride, 2);
            ADD_FAILURE() << "stride " << stride;
        }
        catch (const CmMediaProcessingError& e)
        {
            EXPECT_EQ("Unsupported image format", e.GetMessage());
            // Searching with rfind from position 0 can match only at the start, so this tests a
            // prefix and leaves the rest of the location open.
            EXPECT_EQ(0u, e.GetLocation().rfind("NmMediaProcessing::GetDescriptor (", 0)) << e.GetLocation();
        }
    }
    // A four-channel fill is opaque whatever fourth byte it is given; a failing primitive throws.
    uint8_t pixels[8] = {};
    // The 8 is the distance between rows in bytes, here two pixels of four bytes. The fourth value
    // passed is 4, yet 255 is expected in its place.
    GetDescriptor(4, 4)->Set(1, 2, 3, 4, pixels, 8, IppiSize{2, 1});
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255, 1, 2, 3, 255}), std::vector<uint8_t>(pixels, pixels + 8));
    EXPECT_THROW(GetDescriptor(1, 1)->Set(1, 0, 0, 0, pixels, 8, IppiSize{0, 1}), NmIPP::CmIPPError);
}

// A picture stored turned, flipped or mirrored is masked as it is shown: masking its stored form
// equals masking the upright picture and then bringing the result into the stored form with
// ffmpeg's filters (the forms the orientation's normalisation undoes). A turn with a flip or a
// mirror is where a mapping that flips the turned grid's rows would mask the wrong cells.
TEST(PrivacyMaskTransform, MasksFollowTheOrientationAsFfmpegTurnsThePicture)
{
    // The first number counts quarter turns; without a turn, the second value matches vflip and
    // the third hflip. Combinations reduce to simpler forms: two quarter turns equal hflip with
    // vflip, so adding a flip leaves just hflip, and one turn with both flip and mirror equals
    // three turns.
    const struct
    {
        SmImageOrientation orientation;
        const char* filter;
    } stored[] = {
        {{1, false, false}, "transpose=clock"},
        {{1, false, true}, "transpose=3"},
        {{1, true, false}, "transpose=0"},
        {{1, true, true}, "transpose=2"},
        {{0, true, false}, "vflip"},
        {{0, false, true}, "hflip"},
        {{2, false, false}, "hflip,vflip"},
        {{3, false, false}, "transpose=cclock"},
        {{3, true, false}, "transpose=3"},
        {{2, true, false}, "hflip"},
    };
    // 8 x 8 pixel cells of three colours on a grid of 4 columns and 3 rows.
    const Grid grid = MakeGrid({"1200", "0031", "2000"},
                               [](Grid& g)
                               {
                                   g.AddSolidMethod(1, false, 255, 0, 0);
                                   g.AddSolidMethod(2, false, 0, 255, 0);
                                   g.AddSolidMethod(3, false, 0, 0, 255);
                               });
    const CmImage upright = MakePicture(RGB24, 32, 24, NotApplicable, 11);
    const std::vector<uint8_t> maskedUpright = Raw(Masked(upright, grid));
    for (const auto& s : stored)
    {
        SCOPED_TRACE(s.filter);
        const std::vector<uint8_t> pixels = NmFfmpegTest::FfmpegRaw(Raw(upright), "rgb24", 32, 24, s.filter, "rgb24");
        // An odd number of quarter turns swaps the sides, so the 32 x 24 picture is stored as 24 x
        // 32.
        const bool turned = s.orientation.m_quarterTurns % 2 == 1;
        CmImage picture;
        picture.Allocate(turned ? 24 : 32, turned ? 32 : 24, RGB24, 0);
        const auto& plane = picture.Allocator().GetWriteablePlane(0);
        // Checked before copying, since a shorter output from ffmpeg would make the loop read past
        // its end.
        ASSERT_EQ(plane.GetWidth() * plane.GetHeight() * 3, pixels.size());
        // Raw rgb24 output has its rows packed at width * 3 bytes, while the image may space its
        // rows differently, so the copy goes row by row.
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * plane.GetWidth() * 3), plane.GetWidth() * 3,
                        plane.GetPixelAddress(0, y));
        // The attribute is what tells the transform that the pixels are turned. The result stays
        // in stored form, so the expected picture is put through the same filter.
        picture.GetAttributes().m_orientation = s.orientation;
        EXPECT_EQ(NmFfmpegTest::FfmpegRaw(maskedUpright, "rgb24", 32, 24, s.filter, "rgb24"),
                  Raw(Masked(picture, grid)));
    }
}

// A clone masks alike and carries the flags; both forms of Execute agree.
TEST(PrivacyMaskTransform, ClonesAndBothFormsMaskAlike)
{
    const Grid grid = MakeGrid({"12", "21"},
                               [](Grid& g)
                               {
                                   g.AddSolidMethod(1, false, 9, 8, 7);
                                   g.AddBlurryMethod(2, false, 100);
                               });
    CmPrivacyMaskTransform transform(SmPrivacyMaskSettings(grid), false);
    // Set before cloning, so that the clone can be seen to carry it.
    transform.AddFlags(TransformationPreferSpeed);
    const std::unique_ptr<CmPrivacyMaskTransform> clone(transform.Clone());
    EXPECT_EQ(static_cast<uint32_t>(TransformationPreferSpeed), clone->GetFlags());
    // Odd sides do not divide evenly into the 2 x 2 cells or into the halved chroma planes, so
    // both forms of Execute must round alike.
    const CmImage picture = MakePicture(YCbCr420_Planar, 33, 17, BT601, 2);
    CmImage copied;
    transform.Execute(picture, copied);
    CmImage inPlace = picture;
    clone->Execute(inPlace);
    EXPECT_EQ(Raw(copied), Raw(inPlace));
    // Guards against both forms agreeing because neither did anything. It would also fail if the
    // in-place run had written through to the picture it was copied from.
    EXPECT_NE(Raw(picture), Raw(copied));
}
