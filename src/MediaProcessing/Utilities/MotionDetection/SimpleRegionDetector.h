#pragma once

#include "MediaProcessing/Utilities/MotionDetection/SimpleImageRegion.h"

#include <cstdint>

namespace NmMediaProcessing
{
class CmImage;

struct SmMotionPixelCount
{
    uint64_t changed = 0;
    uint64_t total = 0;

    bool operator==(const SmMotionPixelCount&) const = default;
};

// Measures motion inside one region: the share of its pixels whose brightness changed by more
// than the threshold of the noise sensitivity (0 to 1; 1 counts every change).
class CmSimpleRegionDetector : public CmSimpleImageRegion
{
public:
    // The sensitivity is clamped to 0..1.
    CmSimpleRegionDetector(const CmSimpleImageRegion& region, double sensitivity);
    virtual ~CmSimpleRegionDetector() = default;

    // Changed and total pixels of the region on the pair; 0 and 0 for an empty rectangle. Throws
    // the integrity error for images that cannot be compared, before reading a pixel.
    virtual SmMotionPixelCount DetectExt(const CmImage& previous, const CmImage& current) const;
    // changed / total, 0 when the region holds no pixel.
    virtual double Detect(const CmImage& previous, const CmImage& current) const;
    // DetectExt that also draws the changed pixels into `mask` (flags: 1 a colour mask, 2 an
    // alpha mask), which is kept when it fits the current image and else made anew and cleared;
    // the region's unchanged pixels become 0, the pixels outside it keep their values.
    virtual SmMotionPixelCount UpdateMotionMaskExt(const CmImage& previous, const CmImage& current, CmImage& mask,
                                                   uint32_t flags) const;
    // changed / total of UpdateMotionMaskExt, 0 when the region holds no pixel.
    virtual double UpdateMotionMask(const CmImage& previous, const CmImage& current, CmImage& mask,
                                    uint32_t flags) const;
    virtual void SetNoiseSensitivity(double sensitivity);
    virtual CmSimpleRegionDetector* Clone() const;

    double GetNoiseSensitivity() const { return m_sensitivity; }

private:
    // Differences above it count: in luma levels, or for the colour layouts in the units of
    // the weighted difference (levels x 1000000).
    uint32_t ThresholdFor(const CmImage& current) const;

    double m_sensitivity;
};
} // namespace NmMediaProcessing
