#pragma once

#include "MediaProcessing/Utilities/MotionDetection/MotionCheck.h"
#include "MediaProcessing/Utilities/MotionDetection/SimpleRegionDetector.h"

#include <memory>
#include <vector>

namespace NmMediaProcessing
{
class CmImage;
class ImBasicMotionSourceInformation;

// A set of regions measured together, and the motion checks that judge their level. Copies are
// deep. Used by one thread at a time.
class CmRegionMotionDetection
{
public:
    CmRegionMotionDetection() = default;
    CmRegionMotionDetection(const CmRegionMotionDetection& other);
    CmRegionMotionDetection& operator=(const CmRegionMotionDetection& other);
    virtual ~CmRegionMotionDetection();

    // Both keep a clone.
    void AddRegionDetector(const CmSimpleRegionDetector& detector);
    void AddMotionCheck(const ImMotionCheck& check);

    // Changed over total pixels of all regions, a pixel counting once per region that holds it;
    // 0 without regions or pixels.
    virtual double Detect(const CmImage& previous, const CmImage& current) const;
    // Draws every region's changed pixels into `mask` (cleared first; made anew for the current
    // image without regions) and returns their share of the whole image: the regions' levels
    // weighted by their relative areas.
    virtual double UpdateMotionMask(const CmImage& previous, const CmImage& current, CmImage& mask,
                                    uint32_t flags) const;
    // Measures the pair and hands the level to every check, with the current image as source.
    void CheckMotion(const CmImage& previous, const CmImage& current);
    // Hands a level measured elsewhere, clamped to 0..1, to every check.
    void CheckMotionLevel(double level, const ImBasicMotionSourceInformation& information);
    void SetNoiseSensitivity(double sensitivity);
    // Resets every check; the regions hold no state.
    virtual void Reset();
    virtual CmRegionMotionDetection* Clone() const;

    // The mask of several region sets, as a stream detection draws it: the first set draws into
    // `mask`, every further one into an image of its own that is ORed into it; the mask takes the
    // current image's time stamp. Without sets, a cleared mask of the current image.
    static void UpdateMotionMaskOfSets(const std::vector<const CmRegionMotionDetection*>& sets, const CmImage& previous,
                                       const CmImage& current, CmImage& mask, uint32_t flags);

private:
    std::vector<std::unique_ptr<CmSimpleRegionDetector>> m_regions;
    std::vector<std::unique_ptr<ImMotionCheck>> m_checks;
};
} // namespace NmMediaProcessing
