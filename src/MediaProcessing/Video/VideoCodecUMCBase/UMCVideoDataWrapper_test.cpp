/*
 * Checks the status exceptions and the image wrapper on small images. Many cases put the wrapper
 * in an inner block, because its destructor writes the attributes back and the image can be judged
 * only after that. Where a value has to make the round trip, the test first overwrites it in the
 * image, so that the expected result can come only from the kit's side.
 */
#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCError.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/UMCVideoDataWrapper.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using NmImageTest::ExpectIntegrityError;

// The time stamp lies after 1970 because SetAttributes refuses negative times; tests that need
// another time set it themselves.
CmImage Allocated(uint64_t width, uint64_t height, color_format_t format)
{
    CmImage image;
    image.AllocateWithDefaultAlignment(width, height, format);
    image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1'700'000'000'123});
    return image;
}

TEST(UMCError, StatusesThrowByForm)
{
    EXPECT_NO_THROW(ThrowStatus(0));
    EXPECT_NO_THROW(ThrowStatus(0, EmThrowOn::NonZero));
    // A notice passes in the default form; the loop below throws for the same 1 under NonZero.
    EXPECT_NO_THROW(ThrowStatus(1));
    // -883 is the kit's allocation status, which gives std::bad_alloc in both forms and so has no
    // place in the table below.
    EXPECT_THROW(ThrowStatus(-883), std::bad_alloc);
    EXPECT_THROW(ThrowStatus(-883, EmThrowOn::NonZero), std::bad_alloc);
    // Statuses are written as numbers, so a changed kit constant shows up here. Both 1 and -12 are
    // unknown to KitStatusText and end in its default.
    for (const auto& [status, text] :
         std::vector<std::pair<int32_t, std::string>>{{1, "UNDEF"},
                                                      {-881, "Invalid stream"},
                                                      {-897, "Required suncronization code was not found"},
                                                      {-876, "Incorrect parameters"},
                                                      {-999, "General operation fault"},
                                                      {-12, "UNDEF"}})
    {
        try
        {
            ThrowStatus(status, EmThrowOn::NonZero);
            // Reached only if nothing was thrown.
            ADD_FAILURE() << status;
        }
        catch (const CmUMCError& e)
        {
            EXPECT_EQ("Unified Media Classes (UMC) error: " + text, e.GetMessage());
            EXPECT_EQ(2, e.GetErrorCode());
            EXPECT_EQ(status, e.GetStatus());
            // The location names the function that threw, not the caller of ThrowStatus.
            EXPECT_NE(std::string::npos, e.GetLocation().find("ThrowStatus")) << e.GetLocation();
            const CmUMCError copy(e);
            EXPECT_EQ(status, copy.GetStatus());
        }
    }
    // Status 0 does not throw in either form, so its text is read directly.
    EXPECT_STREQ("No any errors", KitStatusText(0));
}

TEST(UMCVideoDataWrapper, ColourFormatsTranslateByTable)
{
    // Pairs of image format and kit format. Kit formats 16 and 21 appear twice, for 3 and 8 and
    // for 4 and 9.
    const std::vector<std::pair<uint32_t, int32_t>> table{{0, 14}, {1, 17}, {2, 22}, {3, 16}, {4, 21},
                                                          {5, 2},  {6, 3},  {7, 4},  {8, 16}, {9, 21}};
    for (const auto& [image, kit] : table)
    {
        UMC::ColorFormat kitFormat = UMC::NoColorFormat;
        ASSERT_TRUE(ConvertToKitColorFormat(image, kitFormat)) << image;
        EXPECT_EQ(kit, kitFormat) << image;
        color_format_t back = NoColorFormat;
        ASSERT_TRUE(ConvertFromKitColorFormat(kitFormat, back));
        // The way back cannot tell the shared ones apart: 8 returns as 3 and 9 as 4.
        EXPECT_EQ(image == 8 ? 3u : image == 9 ? 4u : image, back);
    }
    UMC::ColorFormat kitFormat = UMC::NoColorFormat;
    EXPECT_FALSE(ConvertToKitColorFormat(NV12, kitFormat));
    color_format_t back = NoColorFormat;
    // 5 is a kit format number without an image format.
    EXPECT_FALSE(ConvertFromKitColorFormat(static_cast<UMC::ColorFormat>(5), back));
}

TEST(UMCVideoDataWrapper, OddSizesOfSubsampledFormatsAreRefused)
{
    struct SmCase
    {
        uint64_t m_width, m_height;
        color_format_t m_format;
        bool m_supported;
    };
    // Each odd side is tried alone where it matters: 640x481 fails as 4:2:0 but passes as 4:2:2,
    // whose height is free. Gray and 4:4:4 have no subsampled planes and take 641x481.
    for (const SmCase& c : {SmCase{640, 480, YCbCr420_Planar, true}, SmCase{641, 480, YCbCr420_Planar, false},
                            SmCase{640, 481, YCbCr420_Planar, false}, SmCase{641, 481, YCbCr422_Planar, false},
                            SmCase{640, 481, YCbCr422_Planar, true}, SmCase{641, 481, Gray, true},
                            SmCase{641, 481, YCbCr444_Planar, true}, SmCase{640, 480, NV12, false}})
    {
        CmImage image = Allocated(c.m_width, c.m_height, c.m_format);
        EXPECT_EQ(c.m_supported, IsSupportedImage(image)) << c.m_width << "x" << c.m_height << " " << c.m_format;
        // NV12 has an even size here, so what fails is the format, code 2, and not the size, code
        // 3.
        if (c.m_format == NV12)
            ExpectIntegrityError([&] { CmUMCVideoDataWrapper wrapper(image); },
                                 "Image format not supported for UMC operations", 2);
        else if (!c.m_supported)
            ExpectIntegrityError([&] { CmUMCVideoDataWrapper wrapper(image); },
                                 "The combination of image format and dimensions is not supported for UMC operations",
                                 3);
        else
            EXPECT_NO_THROW(CmUMCVideoDataWrapper wrapper(image));
    }
}

TEST(UMCVideoDataWrapper, BindsTheImagePlanes)
{
    CmImage image = Allocated(64, 48, YCbCr420_Planar);
    // A second holder of the same memory, so that binding has to give the wrapped image private
    // planes.
    const CmImage sharing = image;
    CmUMCVideoDataWrapper wrapper(image);
    EXPECT_EQ(64u, wrapper.GetWidth());
    EXPECT_EQ(UMC::YUV420, wrapper.GetColorFormat());
    EXPECT_EQ(static_cast<uint32_t>(image.GetAlignment()), wrapper.GetAlignment());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(image.Allocator().IsSharedPlane(i)) << "the kit writes private memory";
        EXPECT_EQ(image.Allocator().GetPlane(i).GetData(), wrapper.GetPlanePointer(i)) << i;
        EXPECT_EQ(image.Allocator().GetPlane(i).GetRowStride(), wrapper.GetPlanePitch(i)) << i;
    }
    // The other holder still reads the old memory, which the kit cannot reach through the wrapper.
    EXPECT_NE(sharing.Allocator().GetPlane(0).GetData(), wrapper.GetPlanePointer(0));
}

TEST(UMCVideoDataWrapper, AllocKeepsAMatchingImageAndReplacesAnyOther)
{
    // Without planes the constructor returns early, and the calls below play the part of the kit.
    CmImage image;
    {
        CmUMCVideoDataWrapper wrapper(image);
        EXPECT_EQ(UMC::StsInvalidStream, wrapper.Alloc()) << "nothing described";
        // Refused for its depth before anything is described, so the next Init starts from the
        // same state.
        EXPECT_EQ(UMC::StsInvalidStream, wrapper.Init(64, 48, UMC::YUV420, 10));
        ASSERT_EQ(UMC::StsOk, wrapper.Init(64, 48, UMC::YUV420, 0));
        ASSERT_EQ(UMC::StsOk, wrapper.Alloc());
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(YCbCr420_Planar, image.GetColorFormat());
        // The address tells whether the second Alloc kept the memory or replaced it.
        const uint8_t* first = image.Allocator().GetPlane(0).GetData();
        ASSERT_EQ(UMC::StsOk, wrapper.Alloc());
        EXPECT_EQ(first, image.Allocator().GetPlane(0).GetData());
        // Size and format both differ from the image's, which forces a new allocation.
        ASSERT_EQ(UMC::StsOk, wrapper.Init(32, 16, UMC::BGR32, 8));
        ASSERT_EQ(UMC::StsOk, wrapper.Alloc());
        EXPECT_EQ(BGR32, image.GetColorFormat());
        EXPECT_EQ(32u, image.GetWidth());
        EXPECT_EQ(image.Allocator().GetPlane(0).GetData(), wrapper.GetPlanePointer(0));
        EXPECT_EQ(UMC::StsOk, wrapper.SetDataSize(12345)) << "no kit buffer, stored anyway";
        EXPECT_EQ(12345u, wrapper.GetDataSize());
        // Only the start is negative, yet the end of 5 has to become 0 as well.
        wrapper.SetTime(-1.0, 5.0);
        EXPECT_EQ(0.0, wrapper.GetStartTime());
        EXPECT_EQ(0.0, wrapper.GetEndTime());
    }
    // The destructor has run by now and taken the display width from the kit's picture.
    EXPECT_EQ(32u, image.GetDisplayWidth());
}

TEST(UMCVideoDataWrapper, PixelAspectOnAScaleOf50000)
{
    // 4/3 times 50000 is 66666.67 and rounds to 66667; 0.75 gives the same number for the other
    // term, as 50000 / 0.75.
    for (const auto& [aspect, x, y] : std::vector<std::tuple<double, uint32_t, uint32_t>>{
             {1.0, 50000, 50000}, {4.0 / 3.0, 66667, 50000}, {0.75, 50000, 66667}, {2.0, 100000, 50000}})
    {
        CmImage image = Allocated(16, 16, Gray);
        image.GetAttributes().m_pixelAspectFactor1 = aspect;
        CmUMCVideoDataWrapper wrapper(image);
        uint32_t gotX = 0;
        uint32_t gotY = 0;
        wrapper.GetAspectRatio(gotX, gotY);
        EXPECT_EQ(x, gotX) << aspect;
        EXPECT_EQ(y, gotY) << aspect;
    }
    // Each one fails in AspectTerm in its own way: 0 divides to infinity, -1 gives a negative term
    // and 1e-12 gives 5e16, far above the largest u32.
    for (const double aspect : {0.0, -1.0, 1e-12})
    {
        CmImage image = Allocated(16, 16, Gray);
        image.GetAttributes().m_pixelAspectFactor1 = aspect;
        try
        {
            CmUMCVideoDataWrapper wrapper(image);
            ADD_FAILURE() << aspect;
        }
        catch (const CmUMCError& e)
        {
            EXPECT_EQ(UMC::StsInvalidParams, e.GetStatus()) << aspect;
        }
    }
}

TEST(UMCVideoDataWrapper, InterlacingMapsBothWays)
{
    const std::vector<std::pair<interlacing_t, UMC::PictureStructure>> table{
        {Progressive, UMC::PictureFrame},
        {TwoFieldsInterleavedTopFirst, UMC::PictureTopFieldFirst},
        {TwoFieldsInterleavedBottomFirst, UMC::PictureBottomFieldFirst},
        {TopFieldOnly, UMC::PictureTopField},
        {BottomFieldOnly, UMC::PictureBottomField}};
    for (const auto& [interlacing, structure] : table)
    {
        CmImage image = Allocated(16, 16, Gray);
        image.GetAttributes().m_interlacing = interlacing;
        CmUMCVideoDataWrapper wrapper(image);
        EXPECT_EQ(structure, wrapper.GetPictureStructure()) << interlacing;
        // Cleared first, so that the value found after UpdateAttributes has come from the kit.
        image.GetAttributes().m_interlacing = Progressive;
        wrapper.UpdateAttributes();
        EXPECT_EQ(interlacing, image.GetAttributes().m_interlacing);
    }
    // Separate fields have no kit structure and are treated as a whole frame, so they cannot be in
    // the two-way table.
    for (const interlacing_t separate : {TwoFieldsSeparateTopFirst, TwoFieldsSeparateBottomFirst})
    {
        CmImage image = Allocated(16, 16, Gray);
        image.GetAttributes().m_interlacing = separate;
        CmUMCVideoDataWrapper wrapper(image);
        EXPECT_EQ(UMC::PictureFrame, wrapper.GetPictureStructure());
    }
    CmImage image = Allocated(16, 16, Gray);
    {
        CmUMCVideoDataWrapper wrapper(image);
        // 7 matches none of the structures UpdateAttributes knows.
        wrapper.SetPictureStructure(static_cast<UMC::PictureStructure>(7));
        // Called directly the error is visible; the destructor meets it again at the end of this
        // block.
        ExpectIntegrityError([&] { wrapper.UpdateAttributes(); }, "Interlacing format not supported for UMC operations",
                             1);
    }
    // Getting here is the proof, since an exception leaving the destructor would have ended the
    // process.
    SUCCEED() << "the destructor swallowed the same error";
}

TEST(UMCVideoDataWrapper, TimesBefore1970AreRefused)
{
    CmImage image = Allocated(16, 16, Gray);
    // One millisecond before 1970, the nearest value that is refused.
    image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{-1});
    ExpectIntegrityError([&] { CmUMCVideoDataWrapper wrapper(image); },
                         "Timestamp epoch not supported for UMC operations", 1);
    // 0 is the lowest time accepted. 1001 would come back as 1000 if the product of seconds and
    // 1000 were floored instead of rounded.
    for (const int64_t milliseconds : {int64_t{0}, int64_t{1001}, int64_t{1'700'000'000'123}})
    {
        image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(milliseconds);
        {
            CmUMCVideoDataWrapper wrapper(image);
            EXPECT_DOUBLE_EQ(static_cast<double>(milliseconds) / 1000.0, wrapper.GetStartTime());
            EXPECT_EQ(0.0, wrapper.GetEndTime());
            // Overwritten while the wrapper lives, so the time checked below must be the one the
            // destructor writes.
            image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{5});
        }
        EXPECT_EQ(milliseconds, image.GetAttributes().m_timeStamp.GetMilliseconds()) << "round trip";
    }
}

TEST(UMCVideoDataWrapper, TheKitsAttributesReachTheImageWhenItGoes)
{
    CmImage image = Allocated(32, 16, YCbCr420_Planar);
    image.GetAttributes().m_invalid = true;
    {
        CmUMCVideoDataWrapper wrapper(image);
        // The image's damage flag arrives as 1; clearing it in the kit has to clear it in the
        // image too.
        EXPECT_EQ(1u, wrapper.GetCorrupted());
        wrapper.SetCorrupted(0);
        wrapper.SetFrameType(UMC::IPicture);
        // A ratio set by the kit need not use the scale of 50000; reading back is a plain
        // division, here 4 / 3.
        wrapper.SetAspectRatio(4, 3);
        // 12.5 seconds have to come back as 12500 ms.
        wrapper.SetTime(12.5, 0.0);
    }
    const CmStandardImageAttributes& attributes = image.GetAttributes();
    EXPECT_FALSE(attributes.m_invalid);
    EXPECT_TRUE(attributes.m_keyFrame);
    EXPECT_DOUBLE_EQ(4.0 / 3.0, attributes.m_pixelAspectFactor1);
    EXPECT_DOUBLE_EQ(4.0 / 3.0, attributes.m_pixelAspectFactor2);
    EXPECT_EQ(12500, attributes.m_timeStamp.GetMilliseconds());
    // The display size was not set by the test; it comes from the size of the kit's picture.
    EXPECT_EQ(32u, image.GetDisplayWidth());
    EXPECT_EQ(16u, image.GetDisplayHeight());
}
} // namespace
} // namespace NmMediaProcessing
