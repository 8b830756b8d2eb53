/*
 * Checks which lens configurations the factory turns into a dewarping transformation, and that
 * mount, field of view and profile reach the dewarper inside it. The remaining cases expect null,
 * one of them through an injected library failure.
 */
#include "MediaProcessing/Video/ImmerVision/PanoramicTransformationFactory.h"

#include "MediaProcessing/Video/ImmerVision/ImmerVisionDirectX11.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVisionLensConfiguration.h"
#include "Platform/Dewarp/DewarpFaults.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
// Valid and with a known mount, so that its type alone is the reason for the null.
class CmOtherLens : public ImPanoramicLensConfiguration
{
public:
    bool IsValid() const override { return true; }
    uint32_t GetCameraMount() const override { return 1; }
};
} // namespace

// Lens configurations and the dewarper number the mounts differently.
TEST(PanoramicTransformationFactory, MakesTheDirect3D11DewarpingOfTheLens)
{
    // 0 and 1 change places and 2 stays; 3 and 7 name no mount and become the dewarper's ceiling,
    // 1.
    const struct
    {
        uint32_t lensMount;
        uint32_t dewarperMount;
    } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 1}, {7, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lensMount);
        const CmImmerVisionLensConfiguration lens(c.lensMount, "Generic", "Wide", 200.0f);
        const auto transformation = CreatePanoramicTransformation(&lens);
        ASSERT_NE(nullptr, transformation);
        EXPECT_EQ(c.dewarperMount, transformation->Dewarper().GetCameraMount());
        EXPECT_EQ(0u, transformation->Dewarper().GetViewType());
        EXPECT_EQ(200.0f, transformation->Dewarper().GetFieldOfView());
        // The profile named Generic arrives as the library's own code for it.
        EXPECT_EQ("E0***", transformation->Dewarper().GetLensRPL());
        EXPECT_NE(nullptr, dynamic_cast<const CmImmerVisionDirectX11*>(&transformation->Dewarper()));
    }
}

TEST(PanoramicTransformationFactory, GivesNullForNoLensAnotherKindOrARefusedProfile)
{
    const NmPlatform::CmDewarpFaultScope faults;
    EXPECT_EQ(nullptr, CreatePanoramicTransformation(nullptr));
    const CmOtherLens other;
    EXPECT_EQ(nullptr, CreatePanoramicTransformation(&other));
    const CmImmerVisionLensConfiguration unknown(0, "B9VVT", "Panomorph", 180.0f);
    EXPECT_EQ(nullptr, CreatePanoramicTransformation(&unknown));

    const CmImmerVisionLensConfiguration known(0, "A0IFV", "Fisheye", 180.0f);
    // The failure is used up by the first creation. The second, from the same configuration,
    // succeeds, which shows that the null came from the failure and not from the profile.
    NmPlatform::CmDewarpFaults::Inject(NmPlatform::EmDewarpCall::SetLens, 3);
    EXPECT_EQ(nullptr, CreatePanoramicTransformation(&known));
    EXPECT_NE(nullptr, CreatePanoramicTransformation(&known));
}
} // namespace NmMediaProcessing
