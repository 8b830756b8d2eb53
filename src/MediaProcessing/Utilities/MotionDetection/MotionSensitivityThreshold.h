#pragma once

namespace NmMediaProcessing
{
class CmImage;

// A motion sensitivity derived from the noise between two images, for detectors configured to
// find their own: the noise level N follows from how the differences of plane 0 spread (about
// ten times the difference below which a quarter of the quieter pixels lie), and the
// sensitivity leaves N + 2 levels of the sample range to noise, never less than 0.6.
class CmMotionSensitivityThreshold
{
public:
    // Validates the pair as CmDetectorHelpers::ValidateImageCompatibility does; its errors, those
    // of image access and of the primitives pass through, and `threshold` is written only on
    // success.
    static void GetMotionSensitivityThreshold(const CmImage& previous, const CmImage& current, double& threshold);
};
} // namespace NmMediaProcessing
