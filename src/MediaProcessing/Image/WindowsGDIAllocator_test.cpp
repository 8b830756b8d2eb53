/*
 * Tests the drawable allocator against a simulated display whose depth, plane count, raster
 * capabilities and failing calls are injected through CmGdiFaults. The cases cover which formats
 * and alignments are accepted, what survives a failed allocation, how drawing maps to plane rows,
 * and copying or swapping with heap memory. The fixture also counts live GDI objects after each
 * test, so a leaked context, bitmap or brush fails the test that made it.
 */
#include "MediaProcessing/Image/WindowsGDIAllocator.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "Primitives/Common/SystemError.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "Platform/Gdi/GdiFaults.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;
using NmPlatform::CmGdiFaults;

namespace
{
class WindowsGDIAllocatorTest : public ::testing::Test
{
protected:
    // Runs after the test body has returned, when its local allocators are already destroyed, so
    // the expected count is zero even for tests that never call Free. The fault scope is a fixture
    // member and outlives this check.
    void TearDown() override { EXPECT_EQ(0, CmGdiFaults::LiveObjectCount()); }
    NmPlatform::CmGdiFaultScope m_faults;
};

// Expects a CmVideoProcessingError with exactly this message. Other exception types are not caught
// here, so they leave the helper and fail the test.
void ExpectDeviceError(const std::function<void()>& action, const std::string& message)
{
    try
    {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    }
    catch (const CmVideoProcessingError& error)
    {
        EXPECT_EQ(message, error.GetMessage());
    }
}
} // namespace

TEST_F(WindowsGDIAllocatorTest, FormatsAndAlignmentsFollowTheDisplayDepth)
{
    const struct
    {
        // The rows are for an image 101 pixels wide, chosen because 101 * 3 = 303 is not a
        // multiple of four. At 24 bits the stride is therefore 304, which is also 19 * 16, so
        // alignment 16 passes; 32 would need 320 and 1 would need 303, so both are refused. At 32
        // bits, 101 * 4 = 404 needs no padding. Rows with an error leave the last three numbers at
        // zero, as they are not read.
        int depth;
        color_format_t format;
        uint64_t alignment;
        const char* error; // null: accepted
        uint64_t pixelStride, bytesPerPixel, rowStride;
    } cases[] = {
        {32, BGR32, 0, nullptr, 4, 3, 404},
        {32, RGB32, 4, nullptr, 4, 3, 404},
        {32, BGRA, 4, nullptr, 4, 4, 404},
        {32, RGBA, 0, nullptr, 4, 4, 404},
        {32, BGR24, 0, "Device does not support the given color format"},
        {32, Gray, 0, "Device does not support the given color format"},
        {24, BGR24, 0, nullptr, 3, 3, 304},
        {24, BGR24, 16, nullptr, 3, 3, 304},
        {24, BGR24, 32, "Device does not support the requested alignment"},
        {24, BGR24, 1, "Device does not support the requested alignment"},
        {24, BGR32, 0, "Device does not support the given color format"},
        {24, YCbCr420_Planar, 0, "Device does not support the given color format"},
        {16, BGR24, 0, "Device does not support the given color format"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, format " + std::to_string(c.format) + ", alignment " +
                     std::to_string(c.alignment));
        // The arguments are depth, plane count and raster capabilities; 0x89 has the three
        // required bits 0x01, 0x08 and 0x80, so only depth, format and alignment decide the
        // outcome.
        CmGdiFaults::InjectDisplay(c.depth, 1, 0x89);
        CmWindowsGDIAllocator allocator;
        if (c.error != nullptr)
        {
            ExpectDeviceError([&] { allocator.Allocate(101, 10, c.format, c.alignment); }, c.error);
            EXPECT_EQ(0u, allocator.GetNumberOfPlanes());
            continue;
        }
        allocator.Allocate(101, 10, c.format, c.alignment);
        const auto& plane = allocator.GetPlane(0);
        EXPECT_EQ(c.pixelStride, plane.GetPixelStride());
        EXPECT_EQ(c.bytesPerPixel, plane.GetBytesPerPixel());
        EXPECT_EQ(c.rowStride, plane.GetRowStride());
        // The requested alignment is reported, not the row granularity: 16 stays 16, and only 0
        // becomes 4.
        EXPECT_EQ(c.alignment == 0 ? 4u : c.alignment, allocator.GetAlignment());
        EXPECT_EQ(c.format, allocator.GetColorFormat());
        EXPECT_FALSE(allocator.IsSharedPlane(0));
        EXPECT_EQ(c.depth == 24 ? BGR24 : BGR32, CmWindowsGDIAllocator::GetRecommendedColorFormat());
    }
}

TEST_F(WindowsGDIAllocatorTest, UnsuitableDisplaysAndFailedCallsAreReported)
{
    CmWindowsGDIAllocator allocator;
    // Range checks come before the first GDI call, so these two fail whatever the display is;
    // 32768 is one above the limit.
    ExpectIntegrityError([&] { allocator.Allocate(0, 10, BGR32, 0); }, "Image width is out of range", 2);
    ExpectIntegrityError([&] { allocator.Allocate(10, 32768, BGR32, 0); }, "Image height is out of range", 2);
    ExpectIntegrityError([&] { allocator.GetHandle(); }, "No image is allocated", 1);
    ExpectIntegrityError([&] { allocator.GetPlane(0); }, "No image is allocated", 1);

    // Two planes are one fault with two messages: Allocate counts it among the capabilities, the
    // recommendation among the color formats.
    CmGdiFaults::InjectDisplay(32, 2, 0x89);
    ExpectDeviceError([&] { allocator.Allocate(8, 8, BGR32, 0); }, "Device context has insufficient capabilities");
    ExpectDeviceError([] { CmWindowsGDIAllocator::GetRecommendedColorFormat(); },
                      "Device color format is not supported");
    // 0x09 lacks 0x80, the bit for device-independent bitmaps.
    CmGdiFaults::InjectDisplay(32, 1, 0x09);
    ExpectDeviceError([&] { allocator.Allocate(8, 8, BGR32, 0); }, "Device context has insufficient capabilities");
    ExpectDeviceError([] { CmWindowsGDIAllocator::GetRecommendedColorFormat(); },
                      "Device has insufficient raster capabilities");
    CmGdiFaults::Clear();

    allocator.Allocate(8, 8, BGRA, 0);
    const uint8_t* pixels = allocator.GetPlane(0).GetData();
    // The calls are listed in the order Allocate makes them, so each round gets one step further
    // before failing.
    for (NmPlatform::EmGdiCall call : {NmPlatform::EmGdiCall::CreateICA, NmPlatform::EmGdiCall::CreateCompatibleDC,
                                       NmPlatform::EmGdiCall::CreateDIBSection, NmPlatform::EmGdiCall::SelectObject})
    {
        SCOPED_TRACE(static_cast<int>(call));
        CmGdiFaults::InjectFailure(call);
        try
        {
            // The width must differ from the existing 8; an identical request would return early
            // without reaching the call that is to fail.
            allocator.Allocate(16, 8, BGRA, 0);
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmSystemError& error)
        {
            EXPECT_EQ(0u, error.GetMessage().rfind("Unable to acquire resource", 0)) << error.GetMessage();
        }
        // The previous allocation stays.
        EXPECT_EQ(8u, allocator.GetPlane(0).GetWidth());
        // An equal pointer shows that the old memory was kept, not replaced by a new bitmap of the
        // same size.
        EXPECT_EQ(pixels, allocator.GetPlane(0).GetData());
    }
}

TEST_F(WindowsGDIAllocatorTest, PlanesRowsAndReallocation)
{
    CmWindowsGDIAllocator allocator;
    allocator.Allocate(5, 3, BGR32);
    const auto& plane = allocator.GetPlane(0);
    const uint8_t* pixels = plane.GetData();
    const NmPlatform::HDC context = allocator.GetHandle();
    ExpectIntegrityError([&] { allocator.GetPlane(1); }, "Plane index out of range", 2);
    ExpectIntegrityError([&] { allocator.IsSharedPlane(1); }, "Plane index out of range", 2);
    // Naming the current format is accepted and changes nothing.
    EXPECT_NO_THROW(allocator.ReinterpretFormat(BGR32));
    ExpectIntegrityError([&] { allocator.ReinterpretFormat(BGRA); }, "Cannot change color format on this device", 1);

    // Row 0 of the plane is the lowest row drawn.
    NmPlatform::HBRUSH brush = NmPlatform::CreateSolidBrush(NmPlatform::MakeColorRef(200, 100, 50));
    // Covers only the top line of the drawing, which the bottom-up rows put at plane row 2 of 0 to
    // 2.
    const NmPlatform::RECT top{0, 0, 5, 1};
    NmPlatform::FillRect(context, &top, brush);
    NmPlatform::DeleteObject(brush);
    for (uint64_t row = 0; row < 3; ++row)
    {
        // The plane is fetched again after drawing because that call flushes; the pointer taken
        // earlier would not.
        const uint8_t* p = allocator.GetPlane(0).GetPixelAddress(2, row);
        // BGR32 puts blue in byte 0 and red in byte 2, so the brush color (200, 100, 50) reads
        // back as 50 and 200.
        EXPECT_EQ(row == 2 ? 50 : 0, p[0]) << row;
        EXPECT_EQ(row == 2 ? 200 : 0, p[2]) << row;
    }

    // The same size and format keep memory and context; another size replaces them.
    allocator.Allocate(5, 3, BGR32, 4);
    EXPECT_EQ(pixels, allocator.GetPlane(0).GetData());
    EXPECT_EQ(context, allocator.GetHandle());
    allocator.Allocate(6, 3, BGR32, 0);
    EXPECT_EQ(6u, allocator.GetPlane(0).GetWidth());
    // One context and one bitmap: the pair for width 5 was freed by the reallocation, and the
    // brush was deleted above.
    EXPECT_EQ(2, CmGdiFaults::LiveObjectCount());

    allocator.Crop(1, 1, 2, 2);
    EXPECT_EQ(2u, allocator.GetPlane(0).GetWidth());
    // Freeing after a crop must still delete the whole bitmap and its context.
    allocator.Free();
    EXPECT_EQ(0u, allocator.GetNumberOfPlanes());
    EXPECT_EQ(0, CmGdiFaults::LiveObjectCount());
}

TEST_F(WindowsGDIAllocatorTest, CopiesAndSwapsWithHeapMemory)
{
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(4);
    CmReferenceCountingImageAllocator heap;
    // Alignment 16 would not fit the drawable side, where 7 * 4 = 28 bytes per row would have to
    // become 32. The copy works because CopyFrom requests 4, as checked below.
    heap.Allocate(7, 5, BGRA, 16);
    FillRandom(heap, random);

    CmWindowsGDIAllocator drawable;
    drawable.CopyFrom(heap);
    EXPECT_EQ(BGRA, drawable.GetColorFormat());
    EXPECT_EQ(4u, drawable.GetAlignment());
    EXPECT_TRUE(SameBytes(heap.GetPlane(0), drawable.GetPlane(0)));

    CmWindowsGDIAllocator second;
    // Both sides are drawable here, so this copy takes the BitBlt path instead of the plane copy
    // used above. The handles must differ, since the copy gets its own context.
    second.CopyFrom(drawable);
    EXPECT_TRUE(SameBytes(heap.GetPlane(0), second.GetPlane(0)));
    EXPECT_NE(drawable.GetHandle(), second.GetHandle());
    // Copying from an empty allocator frees the target instead of throwing.
    second.CopyFrom(CmReferenceCountingImageAllocator());
    EXPECT_EQ(0u, second.GetNumberOfPlanes());

    // Swapping with heap memory exchanges the pixels.
    CmReferenceCountingImageAllocator other;
    other.Allocate(3, 2, RGBA, 0);
    FillRandom(other, random);
    // The swap overwrites other, so its pixels are kept here for comparison; heap still holds the
    // picture that drawable gives away.
    CmReferenceCountingImageAllocator otherBefore;
    otherBefore.CopyFrom(other);
    drawable.Swap(other);
    EXPECT_EQ(RGBA, drawable.GetColorFormat());
    EXPECT_TRUE(SameBytes(otherBefore.GetPlane(0), drawable.GetPlane(0)));
    EXPECT_TRUE(SameBytes(heap.GetPlane(0), other.GetPlane(0)));

    // When this side cannot take the other's pixels, it keeps its own.
    CmReferenceCountingImageAllocator gray;
    // Gray has no matching display depth, so the swap fails in its first copy. The drawable gets
    // its own bitmap back, hence the same pointer, and gray is not written to because the second
    // copy is never reached.
    gray.Allocate(4, 4, Gray, 0);
    const uint8_t* pixels = drawable.GetPlane(0).GetData();
    ExpectDeviceError([&] { drawable.Swap(gray); }, "Device does not support the given color format");
    EXPECT_EQ(RGBA, drawable.GetColorFormat());
    EXPECT_EQ(pixels, drawable.GetPlane(0).GetData());
    EXPECT_EQ(Gray, gray.GetColorFormat());

    // Two drawable allocators exchange everything.
    CmWindowsGDIAllocator third;
    third.Allocate(2, 2, BGR32);
    const NmPlatform::HDC context = third.GetHandle();
    // Between two drawable allocators the handles move and no pixels are copied, so the context
    // follows its picture to the other object.
    third.Swap(drawable);
    EXPECT_EQ(context, drawable.GetHandle());
    EXPECT_EQ(RGBA, third.GetColorFormat());
}
