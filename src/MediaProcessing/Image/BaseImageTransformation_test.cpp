/*
 * Checks the shared transformation base through small stubs that each override one Execute form
 * and inherit the other. The tests follow flags through clones, run both forms on images that
 * share planes, and count allocations and copied bytes to prove when memory is reused or
 * duplicated. The counters are global to the fault helper, so a test reads one just before the
 * step it measures and compares differences. Pictures come from seeded random data, so the same
 * seed stands for the same pixels.
 */
#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageTestSupport.h"

#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;

namespace
{
// Implements only the source-to-destination form: the mirrored picture, with the orientation
// brought along.
class CmMirrorInto : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    using CmBaseImageTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override
    {
        // Allocate below resets the destination, which would destroy the source if both were one
        // object. The inherited in-place form calls back into this method with a temporary as
        // destination, so the second pass takes the other branch and the recursion ends.
        if (&source == &destination)
        {
            Execute(destination);
            return;
        }
        destination.Allocate(source.GetWidth(), source.GetHeight(), source.GetColorFormat(), 0);
        // Has to follow Allocate, which clears the attributes, and precede Mirror, which changes
        // the copied orientation.
        destination.CopyAttributes(source);
        destination.GetAttributes().m_orientation.Mirror();
        CmImageBufferHelpers::FlipPlaneContents(source.Allocator(), destination.Allocator(), ippAxsVertical);
    }
    ImImageTransformation* Clone() const override { return ReleaseClone(std::make_unique<CmMirrorInto>(*this)); }
    using CmBaseImageTransformation::GetWorkBuffer;
};

// Implements only the in-place form, through GetWriteablePlane.
class CmInvertInPlace : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    using CmBaseImageTransformation::Execute;
    void Execute(CmImage& image) override
    {
        // Planes the inherited form has just shared with the source are separated one by one by
        // GetWriteablePlane, so the inversion does not reach the source.
        for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
            CmImageBufferHelpers::BitwiseNotPlaneContents(image.Allocator().GetWriteablePlane(i));
    }
    ImImageTransformation* Clone() const override { return ReleaseClone(std::make_unique<CmInvertInPlace>(*this)); }
};

// An overlay: its Clone is the overlay interface's, reached through either interface.
class CmOverlayStub : public CmBaseImageTransformation<ImImageOverlayTransformation>
{
public:
    using CmBaseImageTransformation::Execute;
    void Execute(CmImage&) override {}
    // The covariant return type lets this one override serve callers of both interfaces.
    CmOverlayStub* Clone() const override { return ReleaseClone(std::make_unique<CmOverlayStub>(*this)); }
};

// A 9 by 5 picture whose content depends only on the seed, so two calls with the same seed can
// stand in for a copy that shares nothing.
CmImage MakeImage(unsigned seed)
{
    std::mt19937 random(seed);
    CmImage image;
    image.AllocateWithDefaultAlignment(9, 5, RGB24);
    FillRandom(image.Allocator(), random);
    return image;
}
} // namespace

TEST(BaseImageTransformation, ClonesCarryTheFlags)
{
    CmMirrorInto mirror;
    mirror.AddFlags(TransformationPreferQuality);
    std::unique_ptr<ImImageTransformation> clone(mirror.Clone());
    // A clone of a clone shows that flags survive repeated copying, although the copy constructor
    // itself starts them at 0.
    std::unique_ptr<ImImageTransformation> second(clone->Clone());
    auto& twice = static_cast<CmMirrorInto&>(*second);
    EXPECT_EQ(2u, twice.GetFlags());
    // Adding is a bitwise or: 2 | 4 gives 6. The objects it was cloned from must stay at 2.
    twice.AddFlags(TransformationPreferSpeed);
    EXPECT_EQ(6u, twice.GetFlags());
    EXPECT_EQ(2u, static_cast<CmMirrorInto&>(*clone).GetFlags());
    EXPECT_EQ(2u, mirror.GetFlags());
    // Flags only grow.
    mirror.AddFlags(0);
    EXPECT_EQ(2u, mirror.GetFlags());

    CmOverlayStub overlay;
    overlay.AddFlags(TransformationPreferSpeed);
    // Calling Clone through the base interface must still produce the overlay type, which the
    // dynamic_cast below confirms.
    const ImImageTransformation& asTransformation = overlay;
    std::unique_ptr<ImImageTransformation> overlayClone(asTransformation.Clone());
    auto* stub = dynamic_cast<CmOverlayStub*>(overlayClone.get());
    ASSERT_NE(nullptr, stub);
    EXPECT_EQ(4u, stub->GetFlags());
    std::unique_ptr<ImImageOverlayTransformation> typed(
        static_cast<const ImImageOverlayTransformation&>(overlay).Clone());
    EXPECT_NE(nullptr, typed);
}

TEST(BaseImageTransformation, InPlaceThroughTheOtherFormKeepsSharedCopies)
{
    CmImage image = MakeImage(1);
    // Shares its planes with image, so an in-place write that skipped the copy would show up here.
    const CmImage shared(image);
    CmImage expected;
    CmMirrorInto mirror;
    image.TransformInto(mirror, expected);
    EXPECT_TRUE(expected.GetAttributes().m_orientation.m_mirrored);

    image.Transform(mirror);
    EXPECT_TRUE(SameBytes(expected.Allocator().GetPlane(0), image.Allocator().GetPlane(0)));
    EXPECT_TRUE(image.GetAttributes().m_orientation.m_mirrored);
    EXPECT_FALSE(SameBytes(shared.Allocator().GetPlane(0), image.Allocator().GetPlane(0)));
    EXPECT_FALSE(shared.GetAttributes().m_orientation.m_mirrored);
    // Mirroring the shared copy gives the result again: it kept the old pixels.
    CmImage again;
    shared.TransformInto(mirror, again);
    EXPECT_TRUE(SameBytes(expected.Allocator().GetPlane(0), again.Allocator().GetPlane(0)));

    // Source and destination the same object: in place.
    CmImage same = MakeImage(1);
    // Goes through the same-object branch of CmMirrorInto. Seed 1 again gives the starting pixels
    // of image, so the earlier result is the expected one.
    mirror.Execute(same, same);
    EXPECT_TRUE(SameBytes(expected.Allocator().GetPlane(0), same.Allocator().GetPlane(0)));

    // A failing transformation leaves the image as it was.
    CmImage gray;
    gray.AllocateWithDefaultAlignment(3, 3, NV12);
    // The exception leaves the in-place form before its final assignment, so only the temporary
    // was touched.
    EXPECT_THROW(gray.Transform(mirror), NmError::CmIntegrityError);
    EXPECT_EQ(NV12, gray.GetColorFormat());
    EXPECT_FALSE(gray.GetAttributes().m_orientation.m_mirrored);
}

TEST(BaseImageTransformation, IntoAnotherImageThroughTheInPlaceFormLeavesTheSource)
{
    const CmImage source = MakeImage(2);
    CmImage before(source);
    // Asking for write access gives before its own pixels. Otherwise it would share the source's
    // plane, and comparing the two later would prove nothing.
    before.Allocator().GetWriteablePlane(0);
    CmImage destination = MakeImage(3);
    CmInvertInPlace invert;
    // Read after the setup, so the copy made for before is not counted.
    const uint64_t copied = NmPlatform::CmIppFaults::CopiedByteCount();
    source.TransformInto(invert, destination);
    // One copy on write of the one plane, no other pixel copy.
    EXPECT_EQ(copied + destination.Allocator().GetPlane(0).GetSizeInBytes(),
              NmPlatform::CmIppFaults::CopiedByteCount());
    EXPECT_TRUE(SameBytes(before.Allocator().GetPlane(0), source.Allocator().GetPlane(0)));
    const auto& result = destination.Allocator().GetPlane(0);
    // The operator ~ works on int, so the cast is needed: for a byte of 15 it yields -16, which
    // becomes 240.
    EXPECT_EQ(static_cast<uint8_t>(~source.Allocator().GetPlane(0).GetData()[0]), result.GetData()[0]);
    // The destination got its own plane on the first write and before was separated earlier, so
    // nobody shares with the source any more.
    EXPECT_FALSE(source.Allocator().IsSharedPlane(0));
}

TEST(BaseImageTransformation, TheWorkBufferOnlyGrows)
{
    CmMirrorInto mirror;
    const uint64_t allocations = NmPlatform::CmIppFaults::AllocationCount();
    // Requests of 100, 50 and 200 bytes cost two allocations: 50 fits the first buffer, 200
    // replaces it. Writing the last byte touches the full requested length.
    uint8_t* first = mirror.GetWorkBuffer(100);
    first[99] = 1;
    EXPECT_EQ(first, mirror.GetWorkBuffer(50));
    uint8_t* grown = mirror.GetWorkBuffer(200);
    grown[199] = 1;
    EXPECT_EQ(allocations + 2, NmPlatform::CmIppFaults::AllocationCount());

    // Memory that cannot be had: the old buffer is gone, the next call tries again.
    NmPlatform::CmIppFaults::InjectAllocationFailures(1);
    // 300 exceeds the 200 held, so the old buffer is freed before the allocation fails, and the
    // recorded size falls to 0.
    EXPECT_THROW(mirror.GetWorkBuffer(300), std::bad_alloc);
    NmPlatform::CmIppFaults::Clear();
    EXPECT_NE(nullptr, mirror.GetWorkBuffer(300));
    // The third successful allocation is the retry; the failed attempt does not count.
    EXPECT_EQ(allocations + 3, NmPlatform::CmIppFaults::AllocationCount());
    // Served from the 300-byte buffer, as 0 is not larger than what is held.
    EXPECT_NE(nullptr, mirror.GetWorkBuffer(0));
    // 2 to the power of 40 is beyond INT_MAX, so the request is refused before its narrowing to
    // int could change the value.
    EXPECT_THROW(mirror.GetWorkBuffer(uint64_t{1} << 40), std::bad_alloc);
    // A clone has its own buffer.
    std::unique_ptr<ImImageTransformation> clone(mirror.Clone());
    EXPECT_NE(grown, static_cast<CmMirrorInto&>(*clone).GetWorkBuffer(10));
}
