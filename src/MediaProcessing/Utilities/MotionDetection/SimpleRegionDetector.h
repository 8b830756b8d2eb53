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
    virtual void SetNoiseSensitivity(double sensitivity);
    virtual CmSimpleRegionDetector* Clone() const;

    double GetNoiseSensitivity() const { return m_sensitivity; }

private:
    double m_sensitivity;
};
} // namespace NmMediaProcessing
