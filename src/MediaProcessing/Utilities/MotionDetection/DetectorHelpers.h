#pragma once

namespace NmMediaProcessing
{
class CmImage;

// Checks shared by the motion detectors.
class CmDetectorHelpers
{
public:
    // Whether two images can be compared for motion, before any pixel is read: the same colour
    // format and sub-format, a sub-format that suits the format (none for the RGB formats, one
    // for grey and planar YCbCr), the same size and equivalent orientations. Throws the integrity
    // error of the first check that fails: code 3 for images that do not match, 1 for a format
    // the detectors do not handle.
    static void ValidateImageCompatibility(const CmImage& previous, const CmImage& current);
};
} // namespace NmMediaProcessing
