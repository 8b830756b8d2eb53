/*
 * Checks the life of a CmImage: empty, allocated, copied, laid over caller memory, moved between
 * allocators and released. Several cases dirty an image with SetSomeAttributes, run one operation,
 * and then use ExpectDefaultAttributes or single checks to see what was reset and what was kept.
 * Sharing is judged by plane addresses and, for copies, also by the counters of CmIppFaults, so a
 * hidden pixel copy is noticed even when the pixels are right. Each case builds its own images and
 * does not depend on another having run.
 */
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Image/ReferenceCountingImageAllocator.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include "Platform/Ipp/IppFaults.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmImageTest;

namespace
{
// An extension that counts its clones: each generation holds one more than the one it was cloned
// from, so a value tells how many clonings lie behind it.
class CmCountingExtension : public ImImageExtension
{
public:
    explicit CmCountingExtension(int value)
        : m_value(value)
    {
    }
    CmCountingExtension* Clone() const override { return new CmCountingExtension(m_value + 1); }
    int m_value;
};

// The caller picks the seed, so a run can be repeated, and images that are compared get different
// seeds so that they do not match by accident.
CmImage MakeImage(uint64_t width, uint64_t height, color_format_t format, unsigned seed)
{
    std::mt19937 random(seed);
    CmImage image;
    image.AllocateWithDefaultAlignment(width, height, format);
    FillRandom(image.Allocator(), random);
    return image;
}

// Covers the same nine fields as SetSomeAttributes. A field added to the attributes needs a line
// in both, or a missed reset of it goes unnoticed.
void ExpectDefaultAttributes(const CmStandardImageAttributes& a)
{
    EXPECT_EQ(0, a.m_timeStamp.GetMilliseconds());
    EXPECT_FALSE(a.m_keyFrame);
    EXPECT_EQ(Progressive, a.m_interlacing);
    EXPECT_EQ(SmImageOrientation(), a.m_orientation);
    EXPECT_FALSE(a.m_reserved);
    EXPECT_EQ(NotApplicable, a.m_subColorFormat);
    EXPECT_EQ(1.0, a.m_pixelAspectFactor1);
    EXPECT_EQ(1.0, a.m_pixelAspectFactor2);
    EXPECT_FALSE(a.m_invalid);
}

// Gives every field checked by ExpectDefaultAttributes a value other than its default, so a reset
// that misses one field fails. It needs no pixels and also works on an empty image.
void SetSomeAttributes(CmImage& image)
{
    CmStandardImageAttributes& a = image.GetAttributes();
    a.m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1700000000000});
    a.m_keyFrame = true;
    a.m_interlacing = TwoFieldsInterleavedTopFirst;
    a.m_orientation.Rotate(1);
    a.m_reserved = true;
    a.m_subColorFormat = BT601;
    a.m_pixelAspectFactor1 = 1.5;
    a.m_pixelAspectFactor2 = 1.5;
    a.m_invalid = true;
}
} // namespace

TEST(Image, ANewImageIsEmpty)
{
    CmImage image;
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(0u, image.GetWidth());
    EXPECT_EQ(0u, image.GetDisplayWidth());
    // The alignment is answered even without pixels, while the colour format and the allocator
    // throw.
    EXPECT_EQ(32u, image.GetAlignment());
    ExpectIntegrityError([&] { image.GetColorFormat(); }, "No valid image data", 1);
    ExpectIntegrityError([&] { image.Allocator(); }, "No valid image data", 1);
    try
    {
        // The cast selects the const overload; on the non-const image the call would pick the
        // other one, which is checked above.
        static_cast<const CmImage&>(image).Allocator();
        // Reached only if nothing was thrown. FAIL records the failure and leaves the test
        // function.
        FAIL();
    }
    catch (const NmError::CmIntegrityError& e)
    {
        // Position 0 means the location starts with this text. The line number after it is left
        // open, so edits to the image's source do not break the check.
        EXPECT_EQ(0u, e.GetLocation().find("NmMediaProcessing::CmBaseImage::Allocator (line "));
    }
    ExpectDefaultAttributes(image.GetAttributes());
    EXPECT_EQ(nullptr, image.GetExtension());
}

TEST(Image, AllocateSizesAndClearsTheRest)
{
    CmImage image;
    SetSomeAttributes(image);
    // A width of 5 can come neither from the new size nor from an empty image, so the 640 expected
    // below shows that Allocate replaced it.
    image.SetDisplayWidth(5);
    image.SetExtension(std::make_unique<CmCountingExtension>(1));
    image.Allocate(640, 480, YCbCr420_Planar, 64);
    EXPECT_EQ(640u, image.GetWidth());
    EXPECT_EQ(480u, image.GetHeight());
    EXPECT_EQ(640u, image.GetDisplayWidth());
    EXPECT_EQ(YCbCr420_Planar, image.GetColorFormat());
    EXPECT_EQ(64u, image.GetAlignment());
    ExpectDefaultAttributes(image.GetAttributes());
    EXPECT_EQ(nullptr, image.GetExtension());
    // The display size may be smaller than the stored size and is set without a new allocation.
    image.SetDisplayWidth(636);
    image.SetDisplayHeight(478);
    EXPECT_EQ(636u, image.GetDisplayWidth());
    EXPECT_EQ(478u, image.GetDisplayHeight());

    // A failing allocation leaves everything as it was.
    SetSomeAttributes(image);
    ExpectIntegrityError([&] { image.Allocate(0, 480, Gray, 0); }, "Image width is out of range", 2);
    // Still 636 and not 640: the failed call did not even reset the display width to the stored
    // one.
    EXPECT_EQ(636u, image.GetDisplayWidth());
    EXPECT_TRUE(image.GetAttributes().m_keyFrame);
    EXPECT_EQ(YCbCr420_Planar, image.GetColorFormat());

    // The attributes were set again before the failed allocation and survived it, so Clear has
    // real values to reset here.
    image.Clear();
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(0u, image.GetWidth());
    EXPECT_EQ(0u, image.GetDisplayHeight());
    ExpectDefaultAttributes(image.GetAttributes());
}

TEST(Image, CopiesSharePixelsAndCarryAttributes)
{
    CmImage source = MakeImage(33, 9, RGB24, 1);
    SetSomeAttributes(source);
    source.SetDisplayWidth(31);
    source.SetExtension(std::make_unique<CmCountingExtension>(1));
    // The counters are read after the source is complete, so that only the two copies below can
    // move them.
    const uint64_t allocations = NmPlatform::CmIppFaults::AllocationCount();
    const uint64_t copied = NmPlatform::CmIppFaults::CopiedByteCount();

    CmImage copy(source);
    CmImage assigned;
    // Construction and assignment are checked separately, since the target of an assignment
    // already exists and has a state to replace.
    assigned = source;
    EXPECT_EQ(allocations, NmPlatform::CmIppFaults::AllocationCount());
    EXPECT_EQ(copied, NmPlatform::CmIppFaults::CopiedByteCount());
    for (const CmImage* image : {&copy, &assigned})
    {
        EXPECT_EQ(source.Allocator().GetPlane(0).GetData(), image->Allocator().GetPlane(0).GetData());
        EXPECT_TRUE(image->Allocator().IsSharedPlane(0));
        EXPECT_EQ(33u, image->GetWidth());
        EXPECT_EQ(31u, image->GetDisplayWidth());
        EXPECT_TRUE(image->GetAttributes().m_keyFrame);
        EXPECT_EQ(1700000000000, image->GetAttributes().m_timeStamp.GetMilliseconds());
        EXPECT_EQ(1.5, image->GetAttributes().m_pixelAspectFactor2);
        ASSERT_NE(nullptr, image->GetExtension());
        // The source holds 1, so 2 means exactly one cloning for each copy; a shared extension
        // would show 1 and a double cloning 3.
        EXPECT_EQ(2, static_cast<const CmCountingExtension*>(image->GetExtension())->m_value);
    }
    EXPECT_TRUE(source.Allocator().IsSharedPlane(0));

    // Writing one copy leaves the others as they were.
    CmImage before(source);
    // Asking for a writeable plane gives this snapshot memory of its own. If it still shared its
    // plane, the comparisons below could compare a plane with itself.
    before.Allocator().GetWriteablePlane(0);
    // An exclusive or with a value other than zero changes the byte whatever the random fill put
    // there, so the expected difference cannot fail by chance.
    copy.Allocator().GetWriteablePlane(0).GetData()[0] ^= 0x5A;
    EXPECT_TRUE(SameBytes(before.Allocator().GetPlane(0), source.Allocator().GetPlane(0)));
    EXPECT_TRUE(SameBytes(before.Allocator().GetPlane(0), assigned.Allocator().GetPlane(0)));
    EXPECT_FALSE(SameBytes(before.Allocator().GetPlane(0), copy.Allocator().GetPlane(0)));

    // Copies of an empty image are empty; assigning one frees the target's planes.
    const CmImage empty;
    CmImage emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.IsValid());
    assigned = empty;
    EXPECT_FALSE(assigned.IsValid());
    EXPECT_EQ(0u, assigned.GetWidth());
    ExpectDefaultAttributes(assigned.GetAttributes());
    // Self-assignment changes nothing.
    CmImage& self = copy;
    // The reference stands for the same object. An assignment that cleared its target before
    // reading the source would leave a width of 0 here.
    copy = self;
    EXPECT_EQ(33u, copy.GetWidth());
}

TEST(Image, AnImageOverCallerMemoryIsCopiedIntoIt)
{
    // Four rows of 16 bytes, which is 4 BGRA pixels of 4 bytes with no padding. The vector is
    // declared before the image and therefore outlives it, as the image keeps using this memory.
    std::vector<uint8_t> memory(16 * 4);
    CmImage fixed(std::make_unique<CmStaticImageAllocator>(4, 4, BGRA, 16, memory.data()));
    EXPECT_EQ(4u, fixed.GetWidth());
    EXPECT_TRUE(fixed.IsValid());
    // Caller memory reports an alignment of 1 instead of the 32 of a new image.
    EXPECT_EQ(1u, fixed.GetAlignment());

    // A copy of it gets memory of its own.
    CmImage copy(fixed);
    EXPECT_NE(memory.data(), copy.Allocator().GetPlane(0).GetData());
    EXPECT_FALSE(copy.Allocator().IsSharedPlane(0));

    // Assigning into it copies the pixels into the caller's memory.
    CmImage source = MakeImage(4, 4, BGRA, 2);
    fixed = source;
    EXPECT_EQ(memory.data(), fixed.Allocator().GetPlane(0).GetData());
    EXPECT_TRUE(SameBytes(source.Allocator().GetPlane(0), fixed.Allocator().GetPlane(0)));
    CmImage wrong = MakeImage(5, 4, BGRA, 3);
    // One pixel more in width is enough for a refusal, because fixed memory cannot grow.
    ExpectIntegrityError([&] { fixed = wrong; }, "Image size cannot be changed during allocation", 2);
    // The refusal must come before the first byte is written: the memory still holds the earlier
    // source and nothing of the wrong image.
    EXPECT_TRUE(SameBytes(source.Allocator().GetPlane(0), fixed.Allocator().GetPlane(0)));
    EXPECT_EQ(4u, fixed.GetWidth());
}

TEST(Image, AllocatorsAreAttachedAndDetachedWithTheirPlanes)
{
    CmImage image = MakeImage(8, 6, Gray, 4);
    SetSomeAttributes(image);
    // Remembered to show that detaching and attaching hand over the same plane and do not copy it.
    const uint8_t* data = image.Allocator().GetPlane(0).GetData();
    std::unique_ptr<ImImageMemoryAllocation> detached = image.DetachAllocator();
    EXPECT_EQ(data, detached->GetPlane(0).GetData());
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(0u, image.GetWidth());
    ExpectDefaultAttributes(image.GetAttributes());
    // An image that has already given its allocator away still returns a usable one, not null.
    EXPECT_NE(nullptr, dynamic_cast<CmReferenceCountingImageAllocator*>(image.DetachAllocator().get()));

    CmImage other = MakeImage(3, 3, RGBA, 5);
    // The image's own 3 x 3 RGBA planes give way, and size and format are then those of the
    // attached planes.
    other.AttachAllocator(std::move(detached));
    EXPECT_EQ(8u, other.GetWidth());
    EXPECT_EQ(6u, other.GetHeight());
    EXPECT_EQ(Gray, other.GetColorFormat());
    EXPECT_EQ(data, other.Allocator().GetPlane(0).GetData());
    // An allocator without planes is accepted and makes the image empty, whereas a null pointer is
    // refused below.
    other.AttachAllocator(std::make_unique<CmReferenceCountingImageAllocator>());
    EXPECT_FALSE(other.IsValid());
    EXPECT_EQ(0u, other.GetWidth());
    ExpectIntegrityError([&] { other.AttachAllocator(nullptr); }, "No image allocator given", 2);
}

TEST(Image, SharedDataIsReleasedBeforeReuse)
{
    CmImage decoded = MakeImage(8, 8, YCbCr420_Planar, 6);
    CmImage kept(decoded);
    // Gives up only this image's hold on the planes. The other image keeps them and, as the last
    // holder, no longer counts as sharing.
    decoded.ReleaseSharedData();
    EXPECT_FALSE(decoded.IsValid());
    EXPECT_TRUE(kept.IsValid());
    EXPECT_FALSE(kept.Allocator().IsSharedPlane(0));
    // Unshared data stays.
    kept.ReleaseSharedData();
    EXPECT_TRUE(kept.IsValid());

    CmImage attributes = MakeImage(2, 2, Gray, 7);
    SetSomeAttributes(attributes);
    CmImage target;
    // Attributes travel without pixels, so the target carries them and still is not valid.
    target.CopyAttributes(attributes);
    EXPECT_TRUE(target.GetAttributes().m_invalid);
    EXPECT_FALSE(target.IsValid());
    CmStandardImageAttributes fresh;
    target.SetAttributes(fresh);
    ExpectDefaultAttributes(target.GetAttributes());
    // Clone returns a raw pointer that the caller owns. The cast to a reference throws if the
    // clone has another type, which fails the test.
    std::unique_ptr<ImImageAttributes> clone(attributes.GetAttributes().Clone());
    EXPECT_TRUE(dynamic_cast<CmStandardImageAttributes&>(*clone).m_keyFrame);
}
