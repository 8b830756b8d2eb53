/*
 * Checks that source information keeps its own copy of the image it is built from, that the
 * wrapper hands on that image and time beside the detection pointer, and that construction fails
 * for an image without data.
 */
#include "MediaProcessing/Utilities/MotionDetection/MotionSourceInformation.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionImageTestSupport.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;

TEST(MotionSourceInformation, NamesTheJudgedImageItsTimeAndTheDetection)
{
    CmImage image = NmMotionTest::MakeImage(4, 2, Gray, BT601, 17);
    image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(1'700'000'000'123);
    // Must come after the time and the fill value 17 are set and before both are altered below.
    const CmBasicMotionSourceInformation basic(image);
    // Later changes of the caller's image do not reach the information.
    image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp();
    NmMotionTest::SetPixel(image, 0, [](uint8_t* p) { *p = 99; });

    EXPECT_EQ(1'700'000'000'123, basic.GetTimeStamp().GetMilliseconds());
    const CmImage judged = basic.GetImage();
    EXPECT_EQ(4u, judged.GetWidth());
    // Pixel 0 became 99 in the caller's image, so 17 here shows the pixels are separate, not only
    // the attributes.
    EXPECT_EQ(17, *judged.Allocator().GetPlane(0).GetData());

    // The detection is only named, never used: any address will do.
    int marker = 0;
    auto* detection = reinterpret_cast<CmRegionMotionDetection*>(&marker);
    const CmMotionSourceInformation information(&basic, detection);
    const ImMotionSourceInformation& asInterface = information;
    EXPECT_EQ(detection, asInterface.GetRegionMotionDetection());
    EXPECT_EQ(basic.GetTimeStamp(), asInterface.GetTimeStamp());
    EXPECT_EQ(17, *asInterface.GetImage().Allocator().GetPlane(0).GetData());
}

TEST(MotionSourceInformation, RefusesAnImageWithoutImageData)
{
    // The braces matter: with parentheses around CmImage() this would declare a function and
    // construct nothing.
    NmImageTest::ExpectIntegrityError([] { CmBasicMotionSourceInformation information{CmImage()}; },
                                      "Invalid image given as source information", 2);
}
