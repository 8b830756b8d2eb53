/*
 * Checks that a lens configuration gives back its constructor arguments unchanged and that an
 * empty profile is refused at construction, with the message and code callers can rely on.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVisionLensConfiguration.h"

#include "MediaProcessing/Image/ImageTestSupport.h"

#include <gtest/gtest.h>

using NmMediaProcessing::CmImmerVisionLensConfiguration;

TEST(ImmerVisionLensConfiguration, KeepsWhatItWasGiven)
{
    const CmImmerVisionLensConfiguration lens(1, "B9VVT", "Wide lens", 182.5f);
    // Validity and mount are read through the base reference, so the virtual overrides are what is
    // tested.
    const NmMediaProcessing::ImPanoramicLensConfiguration& configuration = lens;
    EXPECT_TRUE(configuration.IsValid());
    EXPECT_EQ(1u, configuration.GetCameraMount());
    EXPECT_EQ("B9VVT", lens.GetLensProfile());
    EXPECT_EQ("Wide lens", lens.GetLensName());
    EXPECT_EQ(182.5f, lens.GetFieldOfView());
}

TEST(ImmerVisionLensConfiguration, RefusesAnEmptyProfile)
{
    NmMediaProcessing::NmImageTest::ExpectIntegrityError(
        [] { CmImmerVisionLensConfiguration lens(0, "", "Wide lens", 180.0f); }, "Invalid lens configuration!", 3);
}
