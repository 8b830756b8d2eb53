/*
 * Exercises the allocator over plain vectors and over another allocator's planes: which alignment
 * it derives, which requests it refuses and what stays untouched afterwards. Refusals are matched
 * by message and code, through ExpectStaticError when the memory cannot serve a request and
 * ExpectIntegrityError for other invalid arguments. Comparing plane pointers with the vectors
 * shows that pixels move while the memory stays. The vectors are declared before the allocators
 * that point into them, so they are destroyed later.
 */
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocationError.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;

namespace
{
// The action throws the static-allocation error: integrity code 2, static code 1.
void ExpectStaticError(const std::function<void()>& action, const std::string& message)
{
    try
    {
        action();
        // Reached only when nothing was thrown; an exception of another type passes the handler
        // and fails the test in the framework.
        ADD_FAILURE() << "no error, expected \"" << message << "\"";
    }
    catch (const CmStaticImageAllocationError& e)
    {
        EXPECT_EQ(message, e.GetMessage());
        EXPECT_EQ(1, e.GetErrorCode());
        EXPECT_EQ(2, e.GetBaseErrorCode());
        EXPECT_NE(std::string::npos, e.GetDescription().find(message + ": error code 1: base error code 2"));
        const auto clone = e.Clone();
        // The cast shows that the clone keeps its full type: a copy cut down to a base class would
        // give a null pointer here. `clone` owns the object, so `copy` must not outlive it.
        const auto* copy = dynamic_cast<const CmStaticImageAllocationError*>(clone.get());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(1, copy->GetErrorCode());
        // Position 0 means the location begins with the class name, so the error must come from
        // one of its own methods.
        EXPECT_EQ(0u, e.GetLocation().find("NmMediaProcessing::CmStaticImageAllocator::"));
    }
}
} // namespace

TEST(StaticImageAllocator, AlignmentIsFoundFromTheRowStrides)
{
    std::vector<uint8_t> memory(2600 * 480);
    // A BGRA row of 630 pixels takes 2520 bytes. That stride needs no rounding, so 1 is found;
    // 2528 is the next multiple of 16 and 2560 the next of 64. No power of two gives 2600, so the
    // stride itself is the answer.
    const struct
    {
        uint64_t rowStride;
        uint64_t alignment;
    } cases[] = {{2520, 1}, {2560, 64}, {2600, 2600}, {2528, 16}};
    for (const auto& c : cases)
    {
        CmStaticImageAllocator allocator(630, 480, BGRA, c.rowStride, memory.data());
        // Before Allocate both getters search the strides; afterwards GetAlignment returns the
        // recorded value, which must agree.
        EXPECT_EQ(c.alignment, allocator.GetDefaultAlignment());
        EXPECT_EQ(c.alignment, allocator.GetAlignment());
        allocator.Allocate(630, 480, BGRA, 0);
        EXPECT_EQ(c.alignment, allocator.GetAlignment()) << c.rowStride;
    }
    // Planes whose strides agree on no alignment.
    std::vector<uint8_t> y(100 * 4), u(33 * 2), v(40 * 2);
    // The rows are 8, 4 and 4 bytes long. No power of two turns 8 into 100, and 100 itself gives
    // the second plane 100 instead of 33.
    CmStaticImageAllocator planar(
        8, 4, YCbCr420_Planar,
        std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{100, y.data()}, {33, u.data()}, {40, v.data()}});
    ExpectStaticError([&] { planar.GetDefaultAlignment(); },
                      "No alignment can be found that matches all the given row strides");
    // Alignment 0 is accepted even so; the error waits until GetAlignment is called.
    planar.Allocate(8, 4, YCbCr420_Planar, 0);
    ExpectStaticError([&] { planar.GetAlignment(); },
                      "No alignment can be found that matches all the given row strides");
    ExpectStaticError([&] { planar.Allocate(8, 4, YCbCr420_Planar, 4); },
                      "Alignment doesn't match the static buffer row stride");
}

TEST(StaticImageAllocator, AllocateOnlyAcceptsTheHeldPicture)
{
    std::vector<uint8_t> memory(2560 * 480);
    CmStaticImageAllocator allocator(640, 480, BGRA, 2560, memory.data());
    EXPECT_FALSE(allocator.IsAllocated());
    allocator.Allocate(640, 480, BGRA, 64);
    EXPECT_TRUE(allocator.IsAllocated());
    EXPECT_EQ(64u, allocator.GetAlignment());
    ExpectStaticError([&] { allocator.Allocate(641, 480, BGRA, 0); }, "Image size cannot be changed during allocation");
    // BGR32 pixels also take four bytes, yet Allocate does not relabel; that is left to
    // ReinterpretFormat.
    ExpectStaticError([&] { allocator.Allocate(640, 480, BGR32, 0); },
                      "Color format cannot be changed during allocation");
    // Rounding 2560 up to a multiple of 3 gives 2562, which is not the stride.
    ExpectStaticError([&] { allocator.Allocate(640, 480, BGRA, 3); },
                      "Alignment doesn't match the static buffer row stride");
    // A failed Allocate keeps the recorded alignment.
    EXPECT_EQ(64u, allocator.GetAlignment());
    allocator.Free();
    EXPECT_FALSE(allocator.IsAllocated());
    EXPECT_EQ(memory.data(), allocator.GetPlane(0).GetData());
    EXPECT_FALSE(allocator.IsSharedPlane(0));
    EXPECT_EQ(memory.data(), allocator.GetWriteablePlane(0).GetData());
    ExpectIntegrityError([&] { allocator.GetPlane(1); }, "Plane index out of range", 2);

    std::vector<uint8_t> y(16 * 6), u(8 * 3), v(8 * 3);
    // Odd sizes round up for planar chroma, to 8 x 3. Rows of 15, 8 and 8 bytes become 16, 8 and 8
    // at alignment 8, just the strides given.
    CmStaticImageAllocator planar(
        15, 5, YCbCr420_Planar,
        std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{16, y.data()}, {8, u.data()}, {8, v.data()}});
    EXPECT_EQ(8u, planar.GetPlane(1).GetWidth());
    EXPECT_EQ(3u, planar.GetPlane(2).GetHeight());
    planar.Allocate(15, 5, YCbCr420_Planar, 8);
    // Widths 15 and 16 both give chroma 8 wide, so only the luma plane reveals the change.
    ExpectStaticError([&] { planar.Allocate(16, 5, YCbCr420_Planar, 0); },
                      "Plane size cannot be changed during allocation");

    std::vector<uint8_t> luma(64), chroma(64);
    CmStaticImageAllocator nv12(
        5, 5, NV12, std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{8, luma.data()}, {8, chroma.data()}});
    EXPECT_EQ(2u, nv12.GetPlane(1).GetWidth());
    EXPECT_EQ(2u, nv12.GetPlane(1).GetPixelStride());
    // The format equals the held one, so it is the range check after that comparison which refuses
    // NV12.
    ExpectIntegrityError([&] { nv12.Allocate(5, 5, NV12, 0); }, "Unsupported color format", 2);
    // The chroma crop is tried first: this one does not fit the smaller chroma plane.
    ExpectIntegrityError([&] { nv12.Crop(0, 0, 5, 5); }, "Clipping region is outside plane", 3);
    EXPECT_EQ(5u, nv12.GetPlane(0).GetWidth());
}

TEST(StaticImageAllocator, ConstructionChecksTheCallersMemory)
{
    std::vector<uint8_t> memory(4096);
    // Format values 11 and 12 show the order of the checks: the one-buffer constructor refuses 11
    // because it is not in its list of single-plane formats, while the other counts 12 as one
    // plane and fails at the pixel-size lookup. A height of 32768 is one above the limit.
    const struct
    {
        std::function<void()> build;
        const char* message;
        int32_t code;
    } failures[] = {
        {[&] { CmStaticImageAllocator(640, 1, BGRA, 1000, memory.data()); },
         "Row stride is too small for width and color format", 3},
        {[&] { CmStaticImageAllocator(4, 4, YCbCr420_Planar, 16, memory.data()); },
         "Specifed color format has more than one plane", 2},
        {[&] { CmStaticImageAllocator(4, 4, static_cast<color_format_t>(11), 16, memory.data()); },
         "Specifed color format has more than one plane", 2},
        {[&] { CmStaticImageAllocator(4, 4, Gray, 16, nullptr); }, "Static buffer pointer cannot be NULL", 2},
        {[&] { CmStaticImageAllocator(0, 4, Gray, 16, memory.data()); }, "Image width is out of range", 2},
        {[&] { CmStaticImageAllocator(4, 32768, Gray, 16, memory.data()); }, "Image height is out of range", 2},
        {[&]
         {
             CmStaticImageAllocator(
                 4, 4, YCbCr420_Planar,
                 std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{16, memory.data()}, {16, memory.data()}});
         },
         "Plane count doesn't match color format", 3},
        {[&]
         {
             CmStaticImageAllocator(4, 4, static_cast<color_format_t>(12),
                                    std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{16, memory.data()}});
         },
         "Unknown image color format", 2},
    };
    for (const auto& f : failures)
        ExpectIntegrityError(f.build, f.message, f.code);
}

TEST(StaticImageAllocator, ReinterpretOnlyRelabels)
{
    std::vector<uint8_t> memory(64);
    CmStaticImageAllocator allocator(4, 4, RGB32, 16, memory.data());
    allocator.ReinterpretFormat(RGBA);
    EXPECT_EQ(4u, allocator.GetPlane(0).GetBytesPerPixel());
    EXPECT_EQ(RGBA, allocator.GetColorFormat());
    allocator.ReinterpretFormat(BGR32);
    EXPECT_EQ(3u, allocator.GetPlane(0).GetBytesPerPixel());
    // Gray is within the known range but has no matching layout; NV12 fails earlier, at the range
    // check. RGB24 is refused because its pixels take 3 bytes, not 4.
    ExpectIntegrityError([&] { allocator.ReinterpretFormat(Gray); }, "Invalid color format conversion", 2);
    ExpectIntegrityError([&] { allocator.ReinterpretFormat(NV12); }, "Unknown color format", 2);
    ExpectIntegrityError([&] { allocator.ReinterpretFormat(RGB24); }, "Invalid color format conversion", 2);
    CmStaticImageAllocator rgb(4, 4, RGB24, 12, memory.data());
    rgb.ReinterpretFormat(BGR24);
    EXPECT_EQ(BGR24, rgb.GetColorFormat());
    EXPECT_EQ(memory.data(), rgb.GetPlane(0).GetData());
}

TEST(StaticImageAllocator, CopiesAndSwapsPixelsButNeverItsMemory)
{
    std::mt19937 random(8);
    CmReferenceCountingImageAllocator counting;
    counting.Allocate(7, 3, YCbCr422_Planar, 0);
    FillRandom(counting, random);
    // Makes `counting` share its planes, so that building `view` has something to detach.
    CmReferenceCountingImageAllocator sharer;
    sharer.CopyFrom(counting);

    // Over another allocator's planes: those are made private to it first.
    CmStaticImageAllocator view(counting);
    EXPECT_FALSE(counting.IsSharedPlane(0));
    EXPECT_EQ(counting.GetPlane(2).GetData(), view.GetPlane(2).GetData());
    EXPECT_EQ(YCbCr422_Planar, view.GetColorFormat());

    std::vector<uint8_t> y(8 * 3), u(4 * 3), v(4 * 3);
    // A 4:2:2 picture 7 wide has chroma 4 wide at full height. Strides 8, 4 and 4 fit alignment 2,
    // which the first CopyFrom finds and records.
    CmStaticImageAllocator fixed(
        7, 3, YCbCr422_Planar,
        std::vector<CmStaticImageAllocator::SmPlaneBuffer>{{8, y.data()}, {4, u.data()}, {4, v.data()}});
    fixed.CopyFrom(sharer);
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SameBytes(sharer.GetPlane(i), fixed.GetPlane(i)));
    EXPECT_EQ(y.data(), fixed.GetPlane(0).GetData());

    CmReferenceCountingImageAllocator wrongSize;
    wrongSize.Allocate(8, 3, YCbCr422_Planar, 0);
    ExpectStaticError([&] { fixed.CopyFrom(wrongSize); }, "Plane size cannot be changed during allocation");

    // Swap with a reference-counting allocator exchanges the pixels; the memories stay put.
    CmReferenceCountingImageAllocator other;
    other.Allocate(7, 3, YCbCr422_Planar, 0);
    FillRandom(other, random);
    CmReferenceCountingImageAllocator otherBefore;
    otherBefore.CopyFrom(other);
    // `other` shares its planes with `otherBefore`, which must keep them.
    fixed.Swap(other);
    // `fixed` held the pixels of `sharer` before the swap, so `other` must now have those.
    for (uint64_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(SameBytes(otherBefore.GetPlane(i), fixed.GetPlane(i)));
        EXPECT_TRUE(SameBytes(sharer.GetPlane(i), other.GetPlane(i)));
    }
    EXPECT_EQ(y.data(), fixed.GetPlane(0).GetData());
    ExpectStaticError([&] { fixed.Swap(wrongSize); }, "Plane size cannot be changed during allocation");

    // Between two static allocators the descriptors change places.
    CmStaticImageAllocator gray(8, 1, Gray, 8, y.data());
    // Sizes and formats differ, yet this succeeds because no pixel has to fit into the other's
    // memory.
    gray.Swap(fixed);
    EXPECT_EQ(YCbCr422_Planar, gray.GetColorFormat());
    EXPECT_EQ(3u, gray.GetNumberOfPlanes());
    EXPECT_EQ(Gray, fixed.GetColorFormat());
}
