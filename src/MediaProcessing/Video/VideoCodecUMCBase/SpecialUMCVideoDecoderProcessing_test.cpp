/*
 * Drives the stage with kit pictures of random or chosen samples and compares the output with the
 * input's own rows. Two helper pictures supply the input: one allocates its planes itself, the
 * other points into shared memory, which lets the tests see whether the output took the planes
 * over or got its own. Output goes either to a plain kit picture or through a wrapper into an
 * image, and the image is examined after the wrapper's scope has ended. The fixture initialises
 * the stage; the life cycle test uses a bare one.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/SpecialUMCVideoDecoderProcessing.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCVideoDataWrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
// A kit picture with memory of its own and random samples.
class CmKitPicture : public UMC::VideoData
{
public:
    CmKitPicture(uint32_t width, uint32_t height, UMC::ColorFormat format, uint32_t seed = 1)
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_EQ(UMC::StsOk, Init(width, height, format, 8));
        EXPECT_EQ(UMC::StsOk, Alloc());
        std::mt19937 random(seed);
        for (int i = 0; i < GetNumPlanes(); ++i)
            for (uint32_t y = 0; y < GetPlaneHeight(i); ++y)
                for (uint32_t x = 0; x < GetPlaneWidth(i) * GetPlaneBytesPerPixel(i); ++x)
                    Row(i, y)[x] = static_cast<uint8_t>(random());
    }
    // Rows are found by pitch, which may be larger than the visible width.
    uint8_t* Row(int plane, uint32_t y) const { return GetPlanePointer(plane) + y * GetPlanePitch(plane); }
};

// A kit picture over memory someone else keeps (the owner), `spare` readable bytes after each
// plane's last row.
class CmOwnedPicture : public UMC::VideoData
{
public:
    CmOwnedPicture(uint32_t width, uint32_t height, UMC::ColorFormat format, size_t spare)
    {
        // Init without Alloc: size and format are described, while the plane pointers are set by
        // hand below.
        EXPECT_EQ(UMC::StsOk, Init(width, height, format, 8));
        std::array<size_t, MaxPlanes> readable{};
        std::vector<size_t> offsets;
        size_t total = 0;
        for (int i = 0; i < GetNumPlanes(); ++i)
        {
            offsets.push_back(total);
            // Each row gets 32 bytes of padding. For 64 x 32 YUV420 with 128 spare bytes, luma
            // takes 96 * 32 + 128 = 3200 and each chroma plane 64 * 16 + 128 = 1152, so the planes
            // start at 0, 3200 and 4352 of 5504 bytes.
            total += (GetPlaneWidth(i) * GetPlaneBytesPerPixel(i) + 32) * GetPlaneHeight(i) + spare;
        }
        m_memory = std::make_shared<std::vector<uint8_t>>(total);
        std::mt19937 random(7);
        for (uint8_t& byte : *m_memory)
            byte = static_cast<uint8_t>(random());
        for (int i = 0; i < GetNumPlanes(); ++i)
        {
            const size_t pitch = GetPlaneWidth(i) * GetPlaneBytesPerPixel(i) + 32;
            SetPlanePointer(i, m_memory->data() + offsets[static_cast<size_t>(i)]);
            SetPlanePitch(i, pitch);
            readable[static_cast<size_t>(i)] = pitch * GetPlaneHeight(i) + spare;
        }
        // The picture now holds a second reference to the memory beside m_memory, and learns how
        // many bytes may be read from the start of each plane.
        SetPlaneOwner(m_memory, readable);
        SetDataSize(1);
    }
    uint8_t* Row(int plane, uint32_t y) const { return GetPlanePointer(plane) + y * GetPlanePitch(plane); }
    std::shared_ptr<std::vector<uint8_t>> m_memory;
};

class SpecialUMCVideoDecoderProcessing : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running on a stage that is not ready.
    void SetUp() override { ASSERT_EQ(UMC::StsOk, m_stage.Init(nullptr)); }

    CmSpecialUMCVideoDecoderProcessing m_stage;
};

TEST(SpecialUMCVideoDecoderProcessingLife, EveryOperationWaitsForInit)
{
    CmSpecialUMCVideoDecoderProcessing stage;
    CmKitPicture in(16, 16, UMC::GRAY);
    UMC::VideoData out;
    UMC::VideoProcessingParams params;
    EXPECT_EQ(UMC::StsNotInitialized, stage.GetFrame(&in, &out));
    EXPECT_EQ(UMC::StsNotInitialized, stage.GetInfo(&params));
    EXPECT_EQ(UMC::StsNotInitialized, stage.Reset());
    EXPECT_EQ(UMC::StsNotInitialized, stage.SetParams(&params));
    EXPECT_EQ(UMC::StsNotInitialized, stage.SetOption(1, 2));
    // Closing a stage that was never initialised is no error.
    EXPECT_EQ(UMC::StsOk, stage.Close());
    ASSERT_EQ(UMC::StsOk, stage.Init(&params));
    EXPECT_EQ(UMC::StsOk, stage.GetInfo(&params));
    EXPECT_EQ(UMC::StsOk, stage.Reset());
    EXPECT_EQ(UMC::StsNotImplemented, stage.SetParams(&params));
    EXPECT_EQ(UMC::StsNullPointer, stage.SetParams(nullptr));
    // This answer comes from the base class, to which SetOption passes the call once the stage is
    // ready.
    EXPECT_EQ(UMC::StsNotImplemented, stage.SetOption(1, 2));
    EXPECT_EQ(UMC::StsOk, stage.Close());
    EXPECT_EQ(UMC::StsNotInitialized, stage.GetFrame(&in, &out));
}

TEST_F(SpecialUMCVideoDecoderProcessing, OnlyDescribedKitPicturesAreTaken)
{
    CmKitPicture in(16, 16, UMC::GRAY);
    UMC::MediaData plain;
    // The right class, but without size or format, so its mapping size is 0.
    UMC::VideoData undescribed;
    UMC::VideoData out;
    EXPECT_EQ(UMC::StsNullPointer, m_stage.GetFrame(&plain, &out));
    EXPECT_EQ(UMC::StsNullPointer, m_stage.GetFrame(&in, &plain));
    EXPECT_EQ(UMC::StsNullPointer, m_stage.GetFrame(&undescribed, &out));
    EXPECT_EQ(UMC::StsNullPointer, m_stage.GetFrame(nullptr, &out));
}

TEST_F(SpecialUMCVideoDecoderProcessing, CopiesThePictureAndItsAttributesIntoTheImage)
{
    // Sides of 34 and 18 give chroma planes of 17 x 9, so odd plane sizes are copied as well.
    CmKitPicture in(34, 18, UMC::YUV420);
    in.SetFrameTag(41);
    in.SetAspectRatio(16, 11);
    in.SetTime(3.25, 0);
    in.SetFrameType(UMC::BPicture);
    in.SetCorrupted(1);
    in.SetPictureStructure(UMC::PictureBottomFieldFirst);
    CmImage image;
    {
        CmUMCVideoDataWrapper out(image);
        ASSERT_EQ(UMC::StsOk, m_stage.GetFrame(&in, &out));
        EXPECT_EQ(41u, out.GetFrameTag());
        EXPECT_EQ(0u, in.GetDataSize()) << "the input's buffer is used up";
    }
    ASSERT_EQ(YCbCr420_Planar, image.GetColorFormat());
    ASSERT_EQ(34u, image.GetWidth());
    for (int i = 0; i < 3; ++i)
    {
        const auto& plane = image.Allocator().GetPlane(i);
        for (uint32_t y = 0; y < plane.GetHeight(); ++y)
            ASSERT_EQ(0, std::memcmp(in.Row(i, y), plane.GetData() + y * plane.GetRowStride(), plane.GetWidth()))
                << i << " " << y;
    }
    // The attributes arrive translated: 3.25 seconds become 3250 milliseconds, a B picture is no
    // key frame, and the damage flag marks the image invalid.
    const CmStandardImageAttributes& attributes = image.GetAttributes();
    EXPECT_DOUBLE_EQ(16.0 / 11.0, attributes.m_pixelAspectFactor1);
    EXPECT_EQ(3250, attributes.m_timeStamp.GetMilliseconds());
    EXPECT_FALSE(attributes.m_keyFrame);
    EXPECT_TRUE(attributes.m_invalid);
    EXPECT_EQ(TwoFieldsInterleavedBottomFirst, attributes.m_interlacing);
}

TEST_F(SpecialUMCVideoDecoderProcessing, RefusesFrameTypesAndStructuresBeyondTheKits)
{
    CmKitPicture in(16, 16, UMC::GRAY);
    UMC::VideoData out;
    in.SetFrameType(static_cast<UMC::FrameType>(5));
    EXPECT_EQ(UMC::StsInvalidStream, m_stage.GetFrame(&in, &out));
    // The type has to be valid again before the structure is tried, since GetFrame checks the type
    // first and would return StsInvalidStream.
    in.SetFrameType(UMC::DPicture);
    in.SetPictureStructure(static_cast<UMC::PictureStructure>(5));
    EXPECT_EQ(UMC::StsInvalidParams, m_stage.GetFrame(&in, &out));
    in.SetPictureStructure(UMC::PictureTopField);
    EXPECT_EQ(UMC::StsOk, m_stage.GetFrame(&in, &out));
}

TEST_F(SpecialUMCVideoDecoderProcessing, PassThroughCarriesOnlyTheTag)
{
    CmKitPicture in(16, 16, UMC::YUV420);
    in.SetFrameTag(9);
    CmImage image;
    // The image differs from the input in both size and format, so a conversion that ran by
    // mistake would show in the width as well as in the samples.
    image.AllocateWithDefaultAlignment(8, 8, Gray);
    std::memset(image.Allocator().GetWriteablePlane(0).GetData(), 77, image.Allocator().GetPlane(0).GetSizeInBytes());
    m_stage.SetPassThrough(true);
    EXPECT_TRUE(m_stage.IsPassThrough());
    {
        CmUMCVideoDataWrapper out(image);
        ASSERT_EQ(UMC::StsOk, m_stage.GetFrame(&in, &out));
        EXPECT_EQ(9u, out.GetFrameTag());
    }
    EXPECT_EQ(8u, image.GetWidth());
    EXPECT_EQ(77, image.Allocator().GetPlane(0).GetData()[0]);
    m_stage.ResetOptions();
    EXPECT_FALSE(m_stage.IsPassThrough());
}

TEST_F(SpecialUMCVideoDecoderProcessing, DivisorsUseTheTopLeftArea)
{
    struct SmCase
    {
        uint64_t m_divisor;
        uint32_t m_width, m_height;
    };
    // 640 / 3 is 213 and 480 / 3 is 160, taken from a 639 x 480 area. A divisor of 0 behaves like
    // 1, and 1000 exceeds both sides, so each output side stops at 1.
    for (const SmCase& c : {SmCase{3, 213, 160}, SmCase{0, 640, 480}, SmCase{1, 640, 480}, SmCase{1000, 1, 1}})
    {
        // Dark but for the last column, which a 639-wide area leaves out.
        CmKitPicture in(640, 480, UMC::GRAY);
        for (uint32_t y = 0; y < 480; ++y)
        {
            std::memset(in.Row(0, y), 10, 640);
            in.Row(0, y)[639] = 250;
        }
        m_stage.SetScaleDivisor(c.m_divisor);
        UMC::VideoData out;
        ASSERT_EQ(UMC::StsOk, m_stage.GetFrame(&in, &out)) << c.m_divisor;
        EXPECT_EQ(c.m_width, out.GetWidth()) << c.m_divisor;
        EXPECT_EQ(c.m_height, out.GetHeight()) << c.m_divisor;
        EXPECT_GE(out.GetDataSize(), 1u);
        int brightest = 0;
        for (uint32_t y = 0; y < out.GetHeight(); ++y)
            for (uint32_t x = 0; x < out.GetWidth(); ++x)
                brightest = std::max<int>(brightest, out.GetPlanePointer(0)[y * out.GetPlanePitch(0) + x]);
        // By 3 the bright column lies outside the area, so nothing above 10 may appear. By 1000 it
        // is inside, but the mean of a row is (639 * 10 + 250) / 640 = 10.375, which is 10 as a
        // sample. At full size the 250 stays.
        EXPECT_EQ(c.m_divisor == 3 ? 10 : c.m_divisor == 1000 ? 10 : 250, brightest) << c.m_divisor;
    }
}

TEST_F(SpecialUMCVideoDecoderProcessing, GrayscaleTakesLumaOrConverts)
{
    CmKitPicture yuv(64, 32, UMC::YUV420);
    m_stage.SetGrayscale(true);
    UMC::VideoData out;
    ASSERT_EQ(UMC::StsOk, m_stage.GetFrame(&yuv, &out));
    ASSERT_EQ(UMC::GRAY, out.GetColorFormat());
    // Compares 64 samples of each row and leaves out the padding, as the two pitches may differ.
    for (uint32_t y = 0; y < 32; ++y)
        ASSERT_EQ(0, std::memcmp(yuv.Row(0, y), out.GetPlanePointer(0) + y * out.GetPlanePitch(0), 64)) << y;

    // RGB (100, 150, 200) is luma 137 in video range; halved on the way.
    CmKitPicture rgb(64, 32, UMC::RGB24);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            rgb.Row(0, y)[3 * x] = 100;
            rgb.Row(0, y)[3 * x + 1] = 150;
            rgb.Row(0, y)[3 * x + 2] = 200;
        }
    // Grayscale is still on, so this frame goes through conversion and reduction together. A flat
    // colour stays the same under any averaging, which leaves one expected value for the whole
    // output.
    m_stage.SetScaleDivisor(2);
    UMC::VideoData half;
    ASSERT_EQ(UMC::StsOk, m_stage.GetFrame(&rgb, &half));
    ASSERT_EQ(UMC::GRAY, half.GetColorFormat());
    ASSERT_EQ(32u, half.GetWidth());
    ASSERT_EQ(16u, half.GetHeight());
    // By BT601 the luma is 16 + 0.257 * 100 + 0.504 * 150 + 0.098 * 200, about 136.9; the
    // tolerance of 1 allows for rounding.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_NEAR(137, half.GetPlanePointer(0)[y * half.GetPlanePitch(0) + x], 1) << x << " " << y;
}

TEST_F(SpecialUMCVideoDecoderProcessing, KeptPlanesAreSharedUntilTheImageWrites)
{
    struct SmCase
    {
        const char* m_name;
        size_t m_spare;
        bool m_grayscale;
        int m_divisor;
        bool m_shared;
    };
    for (const SmCase& c : {
             // The first and third cases differ by a single spare byte: 128 readable bytes after
             // the last row are enough for sharing and 127 are not. The halved case has the spare
             // bytes, but new samples have to be computed, so it cannot share.
             SmCase{"full picture", 128, false, 1, true},
             SmCase{"luma of a gray picture", 128, true, 1, true},
             SmCase{"too little to read past a row", 127, false, 1, false},
             SmCase{"halved", 128, false, 2, false},
         })
    {
        SCOPED_TRACE(c.m_name);
        m_stage.ResetOptions();
        m_stage.SetGrayscale(c.m_grayscale);
        m_stage.SetScaleDivisor(c.m_divisor);
        CmOwnedPicture in(64, 32, UMC::YUV420, c.m_spare);
        // A snapshot of the owner's bytes, to prove later that writing to the image left them
        // alone.
        const std::vector<uint8_t> before = *in.m_memory;
        CmImage image;
        {
            CmUMCVideoDataWrapper out(image);
            ASSERT_EQ(UMC::StsOk, m_stage.GetFrame(&in, &out));
        }
        const uint64_t planes = c.m_grayscale ? 1 : 3;
        ASSERT_EQ(planes, image.Allocator().GetNumberOfPlanes());
        ASSERT_EQ(64u / c.m_divisor, image.GetWidth());
        // The halved picture is left out, because its samples have no equal in the input.
        for (uint64_t i = 0; i < planes && c.m_divisor == 1; ++i)
        {
            const auto& plane = image.Allocator().GetPlane(i);
            const int kitPlane = static_cast<int>(i);
            EXPECT_EQ(c.m_shared, plane.GetData() == in.GetPlanePointer(kitPlane)) << i;
            for (uint32_t y = 0; y < plane.GetHeight(); ++y)
                ASSERT_EQ(
                    0, std::memcmp(in.Row(kitPlane, y), plane.GetData() + y * plane.GetRowStride(), plane.GetWidth()))
                    << i << " " << y;
        }
        // m_memory and the picture's plane owner account for two references; a third one can come
        // from the image alone.
        EXPECT_EQ(c.m_shared, in.m_memory.use_count() > 2) << "the image keeps the owner";

        // A write never reaches the owner's memory.
        CmImage copy = image;
        // Asking for a writeable plane must give the image memory of its own for that plane, while
        // the copy taken just before goes on showing the old samples.
        uint8_t* written = image.Allocator().GetWriteablePlane(0).GetData();
        std::memset(written, 0, image.Allocator().GetPlane(0).GetRowStride());
        EXPECT_NE(in.GetPlanePointer(0), written);
        EXPECT_EQ(before, *in.m_memory);
        if (c.m_divisor == 1)
        {
            EXPECT_EQ(0, std::memcmp(in.Row(0, 0), copy.Allocator().GetPlane(0).GetData(), 64));
        }

        // A weak pointer watches the memory without keeping it alive. The next two lines drop the
        // picture's references, so whatever still holds the memory is an image.
        const std::weak_ptr<std::vector<uint8_t>> memory = in.m_memory;
        in.SetPlaneOwner(nullptr, {});
        in.m_memory.reset();
        EXPECT_EQ(c.m_shared, !memory.expired()) << "the copy of the image still refers to it";
        copy.Clear();
        // The write moved plane 0 of the image to memory of its own. With three planes, the two
        // chroma planes still refer to the owner; a gray image has no other plane, so its last
        // reference went with the copy.
        EXPECT_EQ(c.m_shared && !c.m_grayscale, !memory.expired()) << "the image's unwritten chroma refers to it";
        image.Clear();
        EXPECT_TRUE(memory.expired()) << "the last image has let it go";
    }
}
} // namespace
} // namespace NmMediaProcessing
