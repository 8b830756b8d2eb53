/*
 * Checks the reference-counting allocator through plane geometry, buffer addresses and the
 * counters of CmIppFaults. An unchanged address shows that memory was kept, and the allocation and
 * copied-byte counts show what sharing costs. Failure cases compare the message and code, then
 * look at the planes again to see that nothing was changed. Other tests compare pixels after
 * copies and swaps with a static allocator, and run copies on several threads. Random pictures
 * come from fixed seeds, so a failure can be repeated.
 */
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;
using CmPlane = ImImageMemoryAllocation::CmPlane;

namespace
{
// Braced lists in the tests fill these in order: {33, 5, 1, 1, 64} is 33x5, one byte per pixel,
// pixel stride 1, row stride 64.
struct SmPlaneExpectation
{
    uint64_t width, height, bytesPerPixel, pixelStride, rowStride;
};

void ExpectPlanes(const ImImageMemoryAllocation& allocator, const std::vector<SmPlaneExpectation>& planes)
{
    // A fatal assertion stops this helper before it asks for a plane that does not exist, but the
    // calling test goes on.
    ASSERT_EQ(planes.size(), allocator.GetNumberOfPlanes());
    for (size_t i = 0; i < planes.size(); ++i)
    {
        const CmPlane& p = allocator.GetPlane(i);
        EXPECT_EQ(planes[i].width, p.GetWidth()) << "plane " << i;
        EXPECT_EQ(planes[i].height, p.GetHeight()) << "plane " << i;
        EXPECT_EQ(planes[i].bytesPerPixel, p.GetBytesPerPixel()) << "plane " << i;
        EXPECT_EQ(planes[i].pixelStride, p.GetPixelStride()) << "plane " << i;
        EXPECT_EQ(planes[i].rowStride, p.GetRowStride()) << "plane " << i;
    }
}
} // namespace

TEST(ReferenceCountingImageAllocator, EveryColourFormatFollowsTheLayoutTable)
{
    // Alignment 0 stands for the default of 32. Odd sizes show the rounding: 65 pixels of 4:2:2
    // give 33 chroma columns, with strides 96 and 64. Alignments 1 and 48 show that row strides
    // are rounded to any multiple, not just to powers of two.
    const struct
    {
        color_format_t format;
        uint64_t width, height, alignment;
        std::vector<SmPlaneExpectation> planes;
    } cases[] = {
        {Gray, 33, 5, 0, {{33, 5, 1, 1, 64}}},
        {RGB24, 100, 10, 32, {{100, 10, 3, 3, 320}}},
        {BGR24, 10, 1, 48, {{10, 1, 3, 3, 48}}},
        {RGB32, 9, 2, 0, {{9, 2, 3, 4, 64}}},
        {BGR32, 9, 2, 1, {{9, 2, 3, 4, 36}}},
        {RGBA, 3, 3, 0, {{3, 3, 4, 4, 32}}},
        {BGRA, 8, 1, 16, {{8, 1, 4, 4, 32}}},
        {YCbCr420_Planar, 1, 1, 0, {{1, 1, 1, 1, 32}, {1, 1, 1, 1, 32}, {1, 1, 1, 1, 32}}},
        {YCbCr420_Planar, 3, 3, 0, {{3, 3, 1, 1, 32}, {2, 2, 1, 1, 32}, {2, 2, 1, 1, 32}}},
        {YCbCr422_Planar, 65, 3, 0, {{65, 3, 1, 1, 96}, {33, 3, 1, 1, 64}, {33, 3, 1, 1, 64}}},
        {YCbCr444_Planar, 5, 7, 4, {{5, 7, 1, 1, 8}, {5, 7, 1, 1, 8}, {5, 7, 1, 1, 8}}},
        {NV12, 640, 480, 0, {{640, 480, 1, 1, 640}, {320, 240, 2, 2, 640}}},
        {NV12, 7, 3, 0, {{7, 3, 1, 1, 32}, {4, 2, 2, 2, 32}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        CmReferenceCountingImageAllocator allocator;
        allocator.Allocate(c.width, c.height, c.format, c.alignment);
        EXPECT_EQ(c.format, allocator.GetColorFormat());
        EXPECT_EQ(c.alignment == 0 ? 32u : c.alignment, allocator.GetAlignment());
        ExpectPlanes(allocator, c.planes);
        for (uint64_t i = 0; i < allocator.GetNumberOfPlanes(); ++i)
        {
            const CmPlane& p = allocator.GetPlane(i);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p.GetData()) % allocator.GetAlignment());
            // Every byte of the plane, and 128 more, can be written.
            auto& writeable = allocator.GetWriteablePlane(i);
            // With 0-based indices, size + 127 is the last of the 128 extra bytes.
            writeable.GetData()[p.GetSizeInBytes() + 127] = 1;
        }
    }
}

TEST(ReferenceCountingImageAllocator, AllocateChecksItsArgumentsFirst)
{
    CmReferenceCountingImageAllocator allocator;
    allocator.Allocate(4, 4, Gray, 0);
    // This address and the Gray format are compared after the failing calls, to show that none of
    // them touched the existing image.
    const uint8_t* before = allocator.GetPlane(0).GetData();
    const struct
    {
        uint64_t width, height;
        // Kept as a plain integer because 11 is tried as a value outside the supported formats; it
        // is cast at the call.
        uint32_t format;
        uint64_t alignment;
        const char* message;
    } failures[] = {
        {0, 1, Gray, 0, "Image width is out of range"},         {32768, 1, Gray, 0, "Image width is out of range"},
        {1, 0, Gray, 0, "Image height is out of range"},        {1, 32768, Gray, 0, "Image height is out of range"},
        {1, 1, Gray, 65537, "Image alignment is out of range"}, {1, 1, 11, 0, "Unsupported color format"},
        {0, 0, 11, 65537, "Image width is out of range"},
    };
    // The last row has every argument wrong and expects the width message, which fixes width as
    // the first check.
    for (const auto& f : failures)
        ExpectIntegrityError(
            [&] { allocator.Allocate(f.width, f.height, static_cast<color_format_t>(f.format), f.alignment); },
            f.message, 2);
    EXPECT_EQ(before, allocator.GetPlane(0).GetData());
    EXPECT_EQ(Gray, allocator.GetColorFormat());

    // The largest accepted width and alignment together: 32767 bytes round up to one step of
    // 65536.
    allocator.Allocate(32767, 1, Gray, 65536);
    EXPECT_EQ(65536u, allocator.GetPlane(0).GetRowStride());
    allocator.Allocate(10, 1, Gray, 48);
    EXPECT_EQ(48u, allocator.GetPlane(0).GetRowStride());

    // Memory that cannot be had: std::bad_alloc, the previous planes stay.
    allocator.Allocate(8, 8, RGB24, 0);
    const uint8_t* kept = allocator.GetPlane(0).GetData();
    // Makes the next allocation fail. A width of 9 instead of 8 is needed, since an unchanged
    // layout would not allocate at all.
    NmPlatform::CmIppFaults::InjectAllocationFailures(1);
    EXPECT_THROW(allocator.Allocate(9, 8, RGB24, 0), std::bad_alloc);
    // Cleared at once, so that the exception expected below cannot come from an injected failure.
    NmPlatform::CmIppFaults::Clear();
    EXPECT_EQ(kept, allocator.GetPlane(0).GetData());
    EXPECT_EQ(8u, allocator.GetPlane(0).GetWidth());
    // A plane whose block would reach 2^31 bytes is never requested.
    EXPECT_THROW(allocator.Allocate(32767, 32767, BGRA, 0), std::bad_alloc);
    // The refused request was 131072 bytes per row times 32767 rows, or 4294836224 bytes. The 8x8
    // image must have survived that as well.
    EXPECT_EQ(kept, allocator.GetPlane(0).GetData());
}

TEST(ReferenceCountingImageAllocator, AnUnchangedLayoutKeepsItsMemory)
{
    CmReferenceCountingImageAllocator allocator;
    allocator.Allocate(100, 10, RGB24, 32);
    const uint8_t* data = allocator.GetPlane(0).GetData();
    // Read after the first allocation, so any increase would come from the repeated call.
    const uint64_t allocations = NmPlatform::CmIppFaults::AllocationCount();
    allocator.Allocate(100, 10, BGR24, 32);
    EXPECT_EQ(data, allocator.GetPlane(0).GetData());
    EXPECT_EQ(BGR24, allocator.GetColorFormat());
    EXPECT_EQ(allocations, NmPlatform::CmIppFaults::AllocationCount());
    // RGBA and BGRA share a layout, RGB32 does not (three bytes per pixel).
    allocator.Allocate(8, 8, RGBA, 0);
    data = allocator.GetPlane(0).GetData();
    allocator.Allocate(8, 8, BGRA, 0);
    EXPECT_EQ(data, allocator.GetPlane(0).GetData());
    allocator.Allocate(8, 8, RGB32, 0);
    // The addresses are certain to differ, because Allocate builds the new buffer while the old
    // one is still held.
    EXPECT_NE(data, allocator.GetPlane(0).GetData());
    // Another alignment with other row strides gives new memory.
    allocator.Allocate(8, 8, RGB32, 0);
    data = allocator.GetPlane(0).GetData();
    // Eight 4-byte pixels take 32 bytes, a complete row at alignment 32, but alignment 64 needs a
    // stride of 64.
    allocator.Allocate(8, 8, RGB32, 64);
    EXPECT_NE(data, allocator.GetPlane(0).GetData());
}

TEST(ReferenceCountingImageAllocator, CopiesShareUntilTheFirstWriteWithoutCopyingPixels)
{
    std::mt19937 random(3);
    CmReferenceCountingImageAllocator a;
    a.Allocate(33, 17, YCbCr420_Planar, 0);
    FillRandom(a, random);
    // Both counters are read after the source is filled, so they measure the sharing alone.
    const uint64_t allocations = NmPlatform::CmIppFaults::AllocationCount();
    const uint64_t copied = NmPlatform::CmIppFaults::CopiedByteCount();
    CmReferenceCountingImageAllocator b;
    b.CopyFrom(a);
    // Sharing costs neither memory nor pixel copies.
    EXPECT_EQ(allocations, NmPlatform::CmIppFaults::AllocationCount());
    EXPECT_EQ(copied, NmPlatform::CmIppFaults::CopiedByteCount());
    for (uint64_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(a.IsSharedPlane(i));
        EXPECT_TRUE(b.IsSharedPlane(i));
        EXPECT_EQ(a.GetPlane(i).GetData(), b.GetPlane(i).GetData());
    }
    EXPECT_EQ(YCbCr420_Planar, b.GetColorFormat());

    // Asking for the plane is enough to separate it, even before a byte is written. Only plane 1
    // is requested; planes 0 and 2 must stay shared.
    const CmReferenceCountingImageAllocator::CmWriteablePlane& written = b.GetWriteablePlane(1);
    // Exactly the one plane's buffer was copied, once.
    EXPECT_EQ(allocations + 1, NmPlatform::CmIppFaults::AllocationCount());
    EXPECT_EQ(copied + written.GetSizeInBytes(), NmPlatform::CmIppFaults::CopiedByteCount());
    // The source was not written, yet its plane is no longer shared, because the copy has given up
    // its reference.
    EXPECT_FALSE(a.IsSharedPlane(1));
    EXPECT_FALSE(b.IsSharedPlane(1));
    EXPECT_TRUE(a.IsSharedPlane(0));
    EXPECT_TRUE(SameBytes(a.GetPlane(1), written));
    // Flipping all bits is sure to change the byte, whatever the random fill put there.
    written.GetData()[0] ^= 0xFF;
    EXPECT_FALSE(SameBytes(a.GetPlane(1), b.GetPlane(1)));
    // A private plane is written in place.
    b.GetWriteablePlane(1);
    EXPECT_EQ(allocations + 1, NmPlatform::CmIppFaults::AllocationCount());

    // Freeing one side leaves the other's planes alone.
    b.Free();
    EXPECT_EQ(0u, b.GetNumberOfPlanes());
    // Plane 0 was never written and was shared until now; freeing the copy leaves the source as
    // the sole holder.
    EXPECT_FALSE(a.IsSharedPlane(0));
    ExpectIntegrityError([&] { b.GetColorFormat(); }, "No image is allocated", 1);
    ExpectIntegrityError([&] { b.GetPlane(0); }, "No image is allocated", 1);
    ExpectIntegrityError([&] { a.GetPlane(3); }, "Plane index out of range", 2);
    ExpectIntegrityError([&] { a.GetWriteablePlane(3); }, "Plane index out of range", 2);
    ExpectIntegrityError([&] { a.IsSharedPlane(3); }, "Plane index out of range", 2);

    const CmPlane& luma = a.GetPlane(0);
    // Column 32 is the last of 33, so the next check, at 33, tests the first position outside. Row
    // 17 does the same for the height of 17.
    EXPECT_EQ(luma.GetData() + 2 * luma.GetRowStride() + 32, luma.GetPixelAddress(32, 2));
    ExpectIntegrityError([&] { luma.GetPixelAddress(33, 0); }, "Argument x out of range", 2);
    ExpectIntegrityError([&] { a.GetWriteablePlane(0).GetPixelAddress(0, 17); }, "Argument y out of range", 2);
    // The call is repeated to look at the location text. That it throws is already established by
    // the check above.
    try
    {
        a.GetWriteablePlane(0).GetPixelAddress(0, 17);
    }
    catch (const NmError::CmIntegrityError& e)
    {
        // A find result of 0 means the location begins with this name, so the error must come from
        // the writeable plane's own GetPixelAddress.
        EXPECT_EQ(0u, e.GetLocation().find(
                          "NmMediaProcessing::ImImageMemoryAllocation::CmWriteablePlane::GetPixelAddress (line "));
    }
}

TEST(ReferenceCountingImageAllocator, ACroppedSharedPlaneStaysCroppedWhenCopied)
{
    std::mt19937 random(4);
    CmReferenceCountingImageAllocator a;
    a.Allocate(200, 100, YCbCr420_Planar, 0);
    FillRandom(a, random);
    CmReferenceCountingImageAllocator b;
    b.CopyFrom(a);
    b.Crop(10, 20, 101, 51);
    // Chroma is (101 + 1) / 2 = 51 by (51 + 1) / 2 = 26. The strides 224 and 128 are still those
    // of the 200- and 100-pixel rows.
    ExpectPlanes(b, {{101, 51, 1, 1, 224}, {51, 26, 1, 1, 128}, {51, 26, 1, 1, 128}});
    EXPECT_EQ(a.GetPlane(1).GetPixelAddress(5, 10), b.GetPlane(1).GetData());
    EXPECT_EQ(a.GetPlane(0).GetPixelAddress(10, 20), b.GetPlane(0).GetData());
    const auto& luma = b.GetWriteablePlane(0);
    // A new address with the same pixel shows that the private copy kept the crop offset instead
    // of starting at the picture's corner.
    EXPECT_NE(a.GetPlane(0).GetPixelAddress(10, 20), luma.GetData());
    EXPECT_EQ(*a.GetPlane(0).GetPixelAddress(10, 20), luma.GetData()[0]);
    // (110, 70) in the source is the region's last pixel, (10 + 100, 20 + 50).
    EXPECT_EQ(*a.GetPlane(0).GetPixelAddress(110, 70), *luma.GetPixelAddress(100, 50));

    // A region that does not fit changes no plane.
    CmReferenceCountingImageAllocator c;
    c.Allocate(6, 6, YCbCr420_Planar, 0);
    // Only luma is too narrow here: 5 + 2 passes 6, while chroma column 2 with width 1 still fits
    // in 3. Luma must therefore refuse before any chroma plane is cropped.
    ExpectIntegrityError([&] { c.Crop(5, 0, 2, 6); }, "Clipping region is outside plane", 3);
    ExpectPlanes(c, {{6, 6, 1, 1, 32}, {3, 3, 1, 1, 32}, {3, 3, 1, 1, 32}});
    ExpectIntegrityError([&] { c.Crop(0, 0, 0, 6); }, "Clipping region is empty", 2);
    // Adding 2 to this x would wrap round to 1. The chroma trial meets it first, at half the
    // value, where the sum does not wrap but lies far outside.
    ExpectIntegrityError([&] { c.Crop(UINT64_MAX, 0, 2, 2); }, "Clipping region is outside plane", 3);
    c.Crop(4, 2, 2, 3);
    ExpectPlanes(c, {{2, 3, 1, 1, 32}, {1, 2, 1, 1, 32}, {1, 2, 1, 1, 32}});

    CmReferenceCountingImageAllocator nv12;
    nv12.Allocate(8, 8, NV12, 0);
    // The interleaved chroma plane is cropped at (1, 1) to 3x3 pixels of two bytes each.
    nv12.Crop(2, 2, 5, 5);
    ExpectPlanes(nv12, {{5, 5, 1, 1, 32}, {3, 3, 2, 2, 32}});
    CmReferenceCountingImageAllocator yuv422;
    yuv422.Allocate(8, 8, YCbCr422_Planar, 0);
    // In 4:2:2 only the horizontal values are halved: chroma starts at (1, 3) and keeps all 5
    // rows.
    yuv422.Crop(2, 3, 4, 5);
    ExpectPlanes(yuv422, {{4, 5, 1, 1, 32}, {2, 5, 1, 1, 32}, {2, 5, 1, 1, 32}});
    CmReferenceCountingImageAllocator empty;
    ExpectIntegrityError([&] { empty.Crop(0, 0, 1, 1); }, "No image is allocated", 1);
}

TEST(ReferenceCountingImageAllocator, ReinterpretRelabelsCompatibleLayouts)
{
    CmReferenceCountingImageAllocator a;
    ExpectIntegrityError([&] { a.ReinterpretFormat(Gray); }, "No image is allocated", 1);
    a.Allocate(5, 3, YCbCr420_Planar, 0);
    // Kept to show that luma stays in the same memory while chroma planes are dropped and added
    // again.
    const uint8_t* luma = a.GetPlane(0).GetData();
    a.ReinterpretFormat(Gray);
    EXPECT_EQ(Gray, a.GetColorFormat());
    ExpectPlanes(a, {{5, 3, 1, 1, 32}});
    a.ReinterpretFormat(YCbCr420_Planar);
    ExpectPlanes(a, {{5, 3, 1, 1, 32}, {3, 2, 1, 1, 32}, {3, 2, 1, 1, 32}});
    EXPECT_EQ(luma, a.GetPlane(0).GetData());
    a.ReinterpretFormat(Gray);
    // Each planar format is reached by way of Gray, since chroma planes are added only to a Gray
    // image.
    a.ReinterpretFormat(YCbCr422_Planar);
    ExpectPlanes(a, {{5, 3, 1, 1, 32}, {3, 3, 1, 1, 32}, {3, 3, 1, 1, 32}});
    a.ReinterpretFormat(Gray);
    a.ReinterpretFormat(YCbCr444_Planar);
    ExpectPlanes(a, {{5, 3, 1, 1, 32}, {5, 3, 1, 1, 32}, {5, 3, 1, 1, 32}});
    // NV12 is refused by the range check and RGB24 by the list of allowed pairs, hence two
    // different messages. The format label must survive both.
    ExpectIntegrityError([&] { a.ReinterpretFormat(NV12); }, "Unknown color format", 2);
    ExpectIntegrityError([&] { a.ReinterpretFormat(RGB24); }, "Invalid color format conversion", 2);
    EXPECT_EQ(YCbCr444_Planar, a.GetColorFormat());

    CmReferenceCountingImageAllocator rgb;
    rgb.Allocate(4, 2, RGB32, 0);
    rgb.ReinterpretFormat(RGBA);
    ExpectPlanes(rgb, {{4, 2, 4, 4, 32}});
    rgb.ReinterpretFormat(BGR32);
    ExpectPlanes(rgb, {{4, 2, 3, 4, 32}});
    // The same format again is accepted and does nothing.
    rgb.ReinterpretFormat(BGR32);
    ExpectIntegrityError([&] { rgb.ReinterpretFormat(RGB24); }, "Invalid color format conversion", 2);
    CmReferenceCountingImageAllocator three;
    three.Allocate(4, 2, RGB24, 0);
    three.ReinterpretFormat(BGR24);
    EXPECT_EQ(BGR24, three.GetColorFormat());
    ExpectIntegrityError([&] { three.ReinterpretFormat(RGBA); }, "Invalid color format conversion", 2);

    CmReferenceCountingImageAllocator::CmAllocatedPlane none;
    ExpectIntegrityError([&] { none.Reinterpret(1, 1, 1, 1); }, "No image is allocated", 1);
    // The returned plane outlives the allocator it came from; its own reference keeps the buffer
    // alive. Alignment 1 leaves no padding, so the stride is exactly 4 * 3 = 12 bytes.
    CmReferenceCountingImageAllocator::CmAllocatedPlane plane = [&]
    {
        CmReferenceCountingImageAllocator b;
        b.Allocate(4, 2, RGB24, 1);
        return CmReferenceCountingImageAllocator::CmAllocatedPlane(
            static_cast<const CmReferenceCountingImageAllocator::CmAllocatedPlane&>(b.GetPlane(0)));
    }();
    // Three pixels of 4 bytes fill the 12-byte row exactly. A fourth would need 16, and a third
    // row exceeds the two there are.
    plane.Reinterpret(3, 2, 4, 4);
    ExpectIntegrityError([&] { plane.Reinterpret(4, 2, 4, 4); }, "Previous plane is too small for new interpretation",
                         2);
    ExpectIntegrityError([&] { plane.Reinterpret(1, 3, 4, 4); }, "Previous plane is too small for new interpretation",
                         2);
}

TEST(ReferenceCountingImageAllocator, CopyAndSwapWithAStaticAllocatorMovePixels)
{
    std::mt19937 random(5);
    std::vector<uint8_t> memory(64 * 4);
    // Fifteen BGRA pixels use 60 of the 64 bytes in a row.
    CmStaticImageAllocator fixed(15, 4, BGRA, 64, memory.data());
    FillRandom(fixed, random);
    CmReferenceCountingImageAllocator counting;
    counting.CopyFrom(fixed);
    EXPECT_EQ(BGRA, counting.GetColorFormat());
    EXPECT_EQ(32u, counting.GetAlignment());
    EXPECT_NE(fixed.GetPlane(0).GetData(), counting.GetPlane(0).GetData());
    EXPECT_TRUE(SameBytes(fixed.GetPlane(0), counting.GetPlane(0)));

    CmReferenceCountingImageAllocator other;
    other.Allocate(15, 4, BGRA, 0);
    FillRandom(other, random);
    CmReferenceCountingImageAllocator otherBefore;
    otherBefore.CopyFrom(other);
    // Gives the reference picture a buffer of its own, so later changes to the other allocator's
    // plane cannot show up in it.
    otherBefore.GetWriteablePlane(0);
    // The partner is not reference-counting, so pixels have to be copied in both directions.
    other.Swap(fixed);
    EXPECT_TRUE(SameBytes(counting.GetPlane(0), other.GetPlane(0)));
    EXPECT_TRUE(SameBytes(otherBefore.GetPlane(0), fixed.GetPlane(0)));
    // The static allocator received new pixels but still lies over the caller's memory.
    EXPECT_EQ(memory.data(), fixed.GetPlane(0).GetData());

    // Between two reference-counting allocators only the planes change places.
    const uint8_t* mine = other.GetPlane(0).GetData();
    CmReferenceCountingImageAllocator empty;
    empty.Swap(other);
    EXPECT_EQ(mine, empty.GetPlane(0).GetData());
    EXPECT_EQ(0u, other.GetNumberOfPlanes());
}

TEST(ReferenceCountingImageAllocator, SharedBuffersSurviveConcurrentWritersAndReleases)
{
    // Copies of one allocator on several threads each write their own copy and drop it; the
    // source keeps its pixels and every buffer is freed once (ASan and TSan check the rest).
    std::mt19937 random(6);
    CmReferenceCountingImageAllocator source;
    source.Allocate(64, 64, Gray, 0);
    FillRandom(source, random);
    CmReferenceCountingImageAllocator reference;
    // The write request turns the shared copy into an independent one, to compare with after the
    // threads have finished.
    reference.CopyFrom(source);
    reference.GetWriteablePlane(0);
    std::vector<CmReferenceCountingImageAllocator> copies(8);
    // At this point nine allocators share one buffer: the source and the eight copies.
    for (auto& copy : copies)
        copy.CopyFrom(source);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < copies.size(); ++t)
        threads.emplace_back(
            [&copies, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    // Built and dropped in every round, so references to the common buffer are
                    // added and released while other threads do the same. Each thread uses only
                    // its own copies[t], as an allocator belongs to one thread.
                    CmReferenceCountingImageAllocator mine;
                    mine.CopyFrom(copies[t]);
                    mine.GetWriteablePlane(0).GetData()[round] = static_cast<uint8_t>(t);
                    EXPECT_EQ(static_cast<uint8_t>(t), mine.GetPlane(0).GetData()[round]);
                }
                // After the rounds the thread's long-lived copy separates too, giving up its
                // reference to the source's buffer.
                copies[t].GetWriteablePlane(0).GetData()[0] = static_cast<uint8_t>(t);
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(SameBytes(reference.GetPlane(0), source.GetPlane(0)));
    // All eight copies were written and so left the buffer; a reference that was not released
    // would still show here.
    EXPECT_FALSE(source.IsSharedPlane(0));
}
