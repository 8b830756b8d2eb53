/*
 * Fills pictures with random pixels from fixed seeds, sends the same pixels through the helpers
 * and through an independent implementation, and compares the results pixel by pixel. For ffmpeg,
 * a frame is written as packed raw bytes, run through several filters at once and read back as one
 * string per filter, in the order the filters were given. The tests rely on that order when they
 * index the results by their own tables. Blending is compared in memory, with a tolerance for
 * rounding.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Mirrors, transpositions and crops checked against ffmpeg's filters on raw video, and the
// overlays' composition against pixman's OVER.

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;
using H = CmImageBufferHelpers;
using CmPlane = ImImageMemoryAllocation::CmPlane;

namespace
{
struct SmFormat
{
    color_format_t format;
    const char* pixelFormat; // ffmpeg's name of the same layout
};
// The same name describes ffmpeg's input and output, so it must have the planes and bytes per
// pixel of our format; otherwise the raw file would be cut into frames at the wrong places.
const SmFormat kFormats[] = {{Gray, "gray"},
                             {RGB24, "rgb24"},
                             {BGR24, "bgr24"},
                             {RGB32, "rgb0"},
                             {RGBA, "rgba"},
                             {BGRA, "bgra"},
                             {YCbCr420_Planar, "yuv420p"},
                             {YCbCr422_Planar, "yuv422p"},
                             {YCbCr444_Planar, "yuv444p"}};

// The planes' data bytes one after the other, rows without padding: ffmpeg's raw video.
std::string RawFrame(const ImImageMemoryAllocation& allocation)
{
    std::string bytes;
    for (uint64_t i = 0; i < allocation.GetNumberOfPlanes(); ++i)
    {
        const CmPlane& p = allocation.GetPlane(i);
        // Copies only the pixels of each row: a grey row of 333 pixels with a stride of 340 adds
        // 333 bytes. The unused fourth byte of RGB32 is included, because rgb0 has four bytes per
        // pixel too.
        for (uint64_t y = 0; y < p.GetHeight(); ++y)
            bytes.append(reinterpret_cast<const char*>(p.GetData() + y * p.GetRowStride()),
                         p.GetWidth() * p.GetPixelStride());
    }
    return bytes;
}

// Runs one frame through several ffmpeg filter chains in one run; the raw output of each.
std::vector<std::string> Filter(const ImImageMemoryAllocation& frame, const char* pixelFormat,
                                const std::vector<std::string>& filters)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string in = directory / "in.raw";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ffmpeg opens it.
    std::ofstream(in, std::ios::binary) << RawFrame(frame);
    // The first plane has the full picture size that ffmpeg wants; chroma planes may be smaller.
    const CmPlane& luma = frame.GetPlane(0);
    // For vflip and hflip the graph becomes
    // [0]split=2[in0][in1];[in0]vflip[out0];[in1]hflip[out1]. The split is needed because a
    // labelled stream in a filter graph can be consumed only once.
    std::string graph = "[0]split=" + std::to_string(filters.size());
    std::string outputs;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        graph += "[in" + std::to_string(i) + "]";
        outputs += " -map '[out" + std::to_string(i) + "]' -f rawvideo -pix_fmt " + pixelFormat + " '" +
                   (directory / ("out" + std::to_string(i) + ".raw")) + "'";
    }
    // A second loop, since all the labels of the split must stand together before the first
    // semicolon.
    for (size_t i = 0; i < filters.size(); ++i)
        graph += ";[in" + std::to_string(i) + "]" + filters[i] + "[out" + std::to_string(i) + "]";
    NmTestSupport::SmCommandFiles files{{in}, {}};
    for (size_t i = 0; i < filters.size(); ++i)
        files.outputs.push_back(directory / ("out" + std::to_string(i) + ".raw"));
    int status = 0;
    // The command sends its error stream to standard output, so that a failure below can show
    // ffmpeg's messages.
    const std::string messages = NmTestSupport::ReferenceOutput(
        "ffmpeg -v error -nostdin -f rawvideo -pix_fmt " + std::string(pixelFormat) + " -s " +
            std::to_string(luma.GetWidth()) + "x" + std::to_string(luma.GetHeight()) + " -i '" + in +
            "' -filter_complex '" + graph + "'" + outputs + " -y 2>&1",
        files, &status);
    // ASSERT can not be used in a function that returns a value, so a failed run goes on. A
    // missing output then reads as an empty string, which the size check in ExpectSameFrame
    // reports.
    EXPECT_EQ(0, status) << messages;
    std::vector<std::string> results;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        std::ifstream file(directory / ("out" + std::to_string(i) + ".raw"), std::ios::binary);
        results.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return results;
}

// Compares the data bytes of every pixel (the unused byte of RGB32 carries nothing).
void ExpectSameFrame(const std::string& expected, const ImImageMemoryAllocation& actual)
{
    const std::string got = RawFrame(actual);
    // Keeps the loops below from reading past the end of expected. A failed ASSERT leaves only
    // this helper; the calling test continues with its next case.
    ASSERT_EQ(expected.size(), got.size());
    // Runs through the packed bytes of all planes without starting again. It advances by the pixel
    // stride while only the data bytes are compared: for RGB32, bytes 0 to 2 and then 4 to 6.
    size_t offset = 0;
    for (uint64_t i = 0; i < actual.GetNumberOfPlanes(); ++i)
    {
        const CmPlane& p = actual.GetPlane(i);
        for (uint64_t y = 0; y < p.GetHeight(); ++y)
            for (uint64_t x = 0; x < p.GetWidth(); ++x, offset += p.GetPixelStride())
                for (uint64_t c = 0; c < p.GetBytesPerPixel(); ++c)
                    ASSERT_EQ(static_cast<uint8_t>(expected[offset + c]), static_cast<uint8_t>(got[offset + c]))
                        << "plane " << i << " at " << x << "," << y << " channel " << c;
    }
}

struct SmSize
{
    uint64_t width;
    uint64_t height;
};
// Odd sides make ffmpeg round the chroma up, 17x9 having 9x5 in yuv420p. The single column and the
// single row reach the cases where an axis is reduced or nothing is left to mirror.
const SmSize kSizes[] = {{17, 9}, {1, 5}, {6, 1}, {40, 33}};
} // namespace

TEST(ImageBufferHelpersReference, MirrorsMatchFfmpegFlips)
{
    // IPP names the line the picture is mirrored about, ffmpeg the direction the pixels move, so
    // the horizontal axis goes with vflip. The entries must stay in the order of the filter list
    // passed below, because one index serves both.
    const struct
    {
        int axis;
        const char* filter;
    } axes[] = {{ippAxsHorizontal, "vflip"}, {ippAxsVertical, "hflip"}, {ippAxsBoth, "hflip,vflip"}};
    for (const SmFormat& f : kFormats)
        for (const SmSize& s : kSizes)
        {
            // The seed comes from the size, 1709 for 17x9, so each run gets the same picture and a
            // failure can be repeated.
            std::mt19937 random(static_cast<unsigned>(s.width * 100 + s.height));
            CmReferenceCountingImageAllocator original;
            original.Allocate(s.width, s.height, f.format, 0);
            FillRandom(original, random);
            const std::vector<std::string> results = Filter(original, f.pixelFormat, {"vflip", "hflip", "hflip,vflip"});
            for (size_t i = 0; i < 3; ++i)
            {
                const auto& a = axes[i];
                SCOPED_TRACE(::testing::Message()
                             << f.pixelFormat << " " << s.width << "x" << s.height << " " << a.filter);
                const std::string& expected = results[i];
                CmReferenceCountingImageAllocator src;
                // A new copy for each axis, since the in-place flip below overwrites src. If that
                // flip reached the original's pixels, the next axis would fail.
                src.CopyFrom(original);
                CmReferenceCountingImageAllocator dst;
                dst.Allocate(s.width, s.height, f.format, 0);
                // Has to run before the in-place flip, while src still holds the unflipped
                // picture.
                H::FlipPlaneContents(src, dst, a.axis);
                ExpectSameFrame(expected, dst);
                // In place as well; the original keeps its pixels.
                H::FlipPlaneContents(src, a.axis);
                ExpectSameFrame(expected, src);
            }
        }
}

TEST(ImageBufferHelpersReference, TranspositionsMatchFfmpegTranspose)
{
    // ffmpeg's directions: 0 transposes, 1 turns clockwise, 2 counter-clockwise, 3 clockwise and
    // flips; as (read upside down, write upside down).
    const struct
    {
        int direction;
        bool readUpsideDown;
        bool writeUpsideDown;
    } directions[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    // The skipped format halves only the width: a 40x33 picture has 20x33 chroma, which transposes
    // to 33x20, whereas a 33x40 picture of that format has 17x40.
    for (const SmFormat& f : kFormats)
    {
        // 4:2:2 has no transposed layout of its own.
        if (f.format == YCbCr422_Planar)
            continue;
        for (const SmSize& s : kSizes)
        {
            std::mt19937 random(static_cast<unsigned>(s.width * 10 + s.height));
            CmReferenceCountingImageAllocator src;
            src.Allocate(s.width, s.height, f.format, 0);
            FillRandom(src, random);
            const std::vector<std::string> results =
                Filter(src, f.pixelFormat, {"transpose=0", "transpose=1", "transpose=2", "transpose=3"});
            for (const auto& d : directions)
            {
                SCOPED_TRACE(::testing::Message()
                             << f.pixelFormat << " " << s.width << "x" << s.height << " transpose=" << d.direction);
                // The direction is also the index of its filter in the list above.
                const std::string& expected = results[static_cast<size_t>(d.direction)];
                CmReferenceCountingImageAllocator dst;
                // Width and height change places, as Transpose demands of each plane.
                dst.Allocate(s.height, s.width, f.format, 0);
                for (uint64_t i = 0; i < src.GetNumberOfPlanes(); ++i)
                    H::Transpose(src.GetPlane(i), dst.GetWriteablePlane(i), d.readUpsideDown, d.writeUpsideDown);
                ExpectSameFrame(expected, dst);
            }
        }
    }
}

namespace
{
// A grey picture in memory of its own with `padding` bytes after every row, the padding marked.
struct SmPaddedGray
{
    // A 31x17 picture with 7 bytes of padding has rows of 38 bytes and 646 bytes in all.
    SmPaddedGray(uint64_t width, uint64_t height, uint64_t padding)
        : bytes((width + padding) * height, 0xA5)
        , allocator(width, height, Gray, width + padding, bytes.data())
    {
    }
    // Looks only at the bytes between the width and the row stride, so a pixel that happens to
    // equal the mark does no harm.
    bool PaddingIntact() const
    {
        const CmPlane& p = allocator.GetPlane(0);
        for (uint64_t y = 0; y < p.GetHeight(); ++y)
            for (uint64_t i = p.GetWidth(); i < p.GetRowStride(); ++i)
                if (bytes[y * p.GetRowStride() + i] != 0xA5)
                    return false;
        return true;
    }

    // Must stay declared before the allocator: members are initialised in order of declaration,
    // and the allocator is given a pointer into this vector. The vector must not be resized
    // afterwards.
    std::vector<uint8_t> bytes;
    CmStaticImageAllocator allocator;
};
} // namespace

// Grey planes wide and tall enough for the vector paths of every width, odd sizes and rows padded
// by odd byte counts, source and destination padded differently.
TEST(ImageBufferHelpersReference, GrayPlanesOfOddSizesAndPaddedRowsMatchFfmpeg)
{
    // The widths leave remainders after blocks of 16 bytes: 333 leaves 13, 65 leaves 1 and 31
    // leaves 15. The sizes with a side of 1 reach the reduced axes.
    const SmSize sizes[] = {{333, 71}, {65, 130}, {31, 17}, {1, 40}, {97, 1}, {1920, 9}};
    const char* const mirrors[] = {"vflip", "hflip", "hflip,vflip"};
    const int axes[] = {ippAxsHorizontal, ippAxsVertical, ippAxsBoth};
    const char* const transposes[] = {"transpose=0", "transpose=1", "transpose=2", "transpose=3"};
    for (const SmSize& s : sizes)
    {
        std::mt19937 random(static_cast<unsigned>(s.width * 7 + s.height));
        SmPaddedGray original(s.width, s.height, 7);
        FillRandom(original.allocator, random);
        // Mirrors first and transpositions after them, so results 0 to 2 are mirrors and 3 to 6
        // transpositions.
        std::vector<std::string> filters(std::begin(mirrors), std::end(mirrors));
        filters.insert(filters.end(), std::begin(transposes), std::end(transposes));
        const std::vector<std::string> results = Filter(original.allocator, "gray", filters);
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " " << mirrors[i]);
            // For a width of 333 the source rows are 340 bytes apart and these are 346, so a
            // helper that used one step for both planes would fail.
            SmPaddedGray dst(s.width, s.height, 13);
            H::FlipPlaneContents(original.allocator, dst.allocator, axes[i]);
            ExpectSameFrame(results[i], dst.allocator);
            EXPECT_TRUE(dst.PaddingIntact());
            SmPaddedGray inPlace(s.width, s.height, 7);
            inPlace.allocator.CopyFrom(original.allocator);
            H::FlipPlaneContents(inPlace.allocator, axes[i]);
            ExpectSameFrame(results[i], inPlace.allocator);
            EXPECT_TRUE(inPlace.PaddingIntact());
        }
        for (int direction = 0; direction < 4; ++direction)
        {
            SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << " " << transposes[direction]);
            SmPaddedGray dst(s.height, s.width, 5);
            // Bit 0 of the direction reads upside down and bit 1 writes upside down: 1 gives true
            // and false, 2 false and true, 3 both, as in the table of the test above.
            H::Transpose(original.allocator.GetPlane(0), dst.allocator.GetWriteablePlane(0), (direction & 1) != 0,
                         (direction & 2) != 0);
            ExpectSameFrame(results[static_cast<size_t>(3 + direction)], dst.allocator);
            EXPECT_TRUE(dst.PaddingIntact());
        }
    }
}

TEST(ImageBufferHelpersReference, CropsMatchFfmpegCrop)
{
    // The first region is the whole 40x33 picture and the fourth its last pixel, where 39 + 1 and
    // 32 + 1 just meet the edges. The odd offsets fall between chroma samples.
    const struct
    {
        uint64_t x, y, width, height;
    } regions[] = {{0, 0, 40, 33}, {3, 5, 17, 9}, {10, 20, 21, 13}, {39, 32, 1, 1}, {1, 0, 38, 2}};
    for (const SmFormat& f : kFormats)
    {
        std::mt19937 random(static_cast<unsigned>(f.format));
        CmReferenceCountingImageAllocator picture;
        picture.Allocate(40, 33, f.format, 0);
        FillRandom(picture, random);
        // exact=1: ffmpeg keeps odd luma offsets and halves them for subsampled chroma.
        std::vector<std::string> filters;
        // ffmpeg takes the size before the offset: the second region becomes
        // crop=17:9:3:5:exact=1.
        for (const auto& r : regions)
            filters.push_back("crop=" + std::to_string(r.width) + ":" + std::to_string(r.height) + ":" +
                              std::to_string(r.x) + ":" + std::to_string(r.y) + ":exact=1");
        const std::vector<std::string> results = Filter(picture, f.pixelFormat, filters);
        for (size_t i = 0; i < filters.size(); ++i)
        {
            const auto& r = regions[i];
            SCOPED_TRACE(::testing::Message() << f.pixelFormat << " " << filters[i]);
            const std::string& expected = results[i];
            CmReferenceCountingImageAllocator cropped;
            // Each region starts from the full picture, because Crop narrows the allocation it is
            // called on.
            cropped.CopyFrom(picture);
            cropped.Crop(r.x, r.y, r.width, r.height);
            ExpectSameFrame(expected, cropped);
            // A private copy of the cropped planes keeps the region.
            cropped.GetWriteablePlane(0);
            ExpectSameFrame(expected, cropped);
        }
    }
}

TEST(ImageBufferHelpersReference, AlphaBlendIsPixmanOver)
{
    for (const SmSize& s : kSizes)
    {
        std::mt19937 random(static_cast<unsigned>(s.width + s.height));
        CmReferenceCountingImageAllocator overlay, image, result;
        overlay.Allocate(s.width, s.height, BGRA, 0);
        image.Allocate(s.width, s.height, BGRA, 0);
        result.Allocate(s.width, s.height, BGRA, 0);
        FillRandom(overlay, random);
        FillRandom(image, random);
        // Premultiplied overlay: no colour above its alpha.
        const auto& o = overlay.GetWriteablePlane(0);
        for (uint64_t y = 0; y < s.height; ++y)
            for (uint64_t x = 0; x < s.width; ++x)
            {
                uint8_t* p = o.GetPixelAddress(x, y);
                // The remainder keeps a colour between 0 and alpha: 250 with an alpha of 99
                // becomes 250 % 100 = 50. Adding 1 avoids dividing by 0 at alpha 0, where the
                // colour becomes 0, and leaves colours unchanged at alpha 255.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(p[c] % (p[3] + 1));
            }
        H::AlphaBlend(ippAlphaOverPremul, overlay.GetPlane(0), image.GetPlane(0), result.GetWriteablePlane(0));

        CmReferenceCountingImageAllocator reference;
        // pixman blends into its destination, so it gets a copy of the image to work on.
        reference.CopyFrom(image);
        const auto& target = reference.GetWriteablePlane(0);
        // This pixman format is a 32-bit word with alpha in the top byte, which on a little-endian
        // machine lies in memory as B, G, R, A. The const_cast only satisfies the parameter type;
        // the source of a composition is read, not written.
        pixman_image_t* source =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(s.width), static_cast<int>(s.height),
                                     reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(overlay.GetPlane(0).GetData())),
                                     static_cast<int>(overlay.GetPlane(0).GetRowStride()));
        pixman_image_t* destination = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, static_cast<int>(s.width), static_cast<int>(s.height),
            reinterpret_cast<uint32_t*>(target.GetData()), static_cast<int>(target.GetRowStride()));
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0, 0, 0,
                                 static_cast<int>(s.width), static_cast<int>(s.height));
        // Releases pixman's descriptions only; the pixels belong to the allocators and are still
        // compared below.
        pixman_image_unref(source);
        pixman_image_unref(destination);
        // Alpha is compared along with the colours. A difference of 1 is accepted, as the two
        // sides may round the products with alpha differently.
        for (uint64_t y = 0; y < s.height; ++y)
            for (uint64_t x = 0; x < s.width; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(target.GetPixelAddress(x, y)[c], result.GetPlane(0).GetPixelAddress(x, y)[c], 1);
    }
}
