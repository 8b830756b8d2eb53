/*
 * Measures how much changed between two images over a set of regions and hands that level to a set
 * of checks. Both sets are owned as clones, so copying an object clones every element. Pixel work
 * happens in the region detectors; the code here adds up their counts, or lets them draw one after
 * another into a shared mask. Levels go to the checks in the order the checks were added, wrapped
 * with a pointer to this object.
 */
#include "MediaProcessing/Utilities/MotionDetection/RegionMotionDetection.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Utilities/MotionDetection/BasicMotionSourceInformation.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionMask.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionSourceInformation.h"

#include <algorithm>

namespace NmMediaProcessing
{
CmRegionMotionDetection::CmRegionMotionDetection(const CmRegionMotionDetection& other)
{
    *this = other;
}

CmRegionMotionDetection& CmRegionMotionDetection::operator=(const CmRegionMotionDetection& other)
{
    if (this == &other)
        return *this;
    // Clones are collected in locals first, so a Clone that throws leaves this object as it was;
    // the moves below cannot fail.
    std::vector<std::unique_ptr<CmSimpleRegionDetector>> regions;
    for (const auto& region : other.m_regions)
        regions.emplace_back(region->Clone());
    std::vector<std::unique_ptr<ImMotionCheck>> checks;
    for (const auto& check : other.m_checks)
        checks.emplace_back(check->Clone());
    m_regions = std::move(regions);
    m_checks = std::move(checks);
    return *this;
}

CmRegionMotionDetection::~CmRegionMotionDetection() = default;

void CmRegionMotionDetection::AddRegionDetector(const CmSimpleRegionDetector& detector)
{
    m_regions.emplace_back(detector.Clone());
}

void CmRegionMotionDetection::AddMotionCheck(const ImMotionCheck& check)
{
    m_checks.emplace_back(check.Clone());
}

// Pools pixels instead of averaging levels, so large regions weigh more: 10 of 100 and 0 of 300
// give 10 / 400 = 0.025, not 0.05.
double CmRegionMotionDetection::Detect(const CmImage& previous, const CmImage& current) const
{
    SmMotionPixelCount sum;
    for (const auto& region : m_regions)
    {
        const SmMotionPixelCount count = region->DetectExt(previous, current);
        sum.changed += count.changed;
        sum.total += count.total;
    }
    return sum.total == 0 ? 0.0 : static_cast<double>(sum.changed) / static_cast<double>(sum.total);
}

double CmRegionMotionDetection::UpdateMotionMask(const CmImage& previous, const CmImage& current, CmImage& mask,
                                                 uint32_t flags) const
{
    if (m_regions.empty())
    {
        NmMotionMask::AllocateMask(current, mask, flags);
        return 0.0;
    }
    // Cleared once, before the loop, because all regions draw into the same mask and a later clear
    // would erase earlier marks. An invalid mask has no plane to clear and is left to the
    // detectors.
    if (mask.IsValid())
        CmImageBufferHelpers::SetPlaneContents(0, mask.Allocator().GetWriteablePlane(0));
    double sum = 0.0;
    // A region covering half the image with a level of 0.1 adds 0.05. Overlaps count once per
    // region, so the sum is not bounded by 1.
    for (const auto& region : m_regions)
        sum += region->UpdateMotionMask(previous, current, mask, flags) * region->GetRelativeArea();
    return sum;
}

void CmRegionMotionDetection::UpdateMotionMaskOfSets(const std::vector<const CmRegionMotionDetection*>& sets,
                                                     const CmImage& previous, const CmImage& current, CmImage& mask,
                                                     uint32_t flags)
{
    if (sets.empty())
        NmMotionMask::AllocateMask(current, mask, flags);
    for (size_t i = 0; i < sets.size(); ++i)
    {
        if (i == 0)
        {
            // The first set may draw straight into `mask`, since its call clears old content.
            // Doing so for later sets would wipe what earlier ones drew, hence `own` below.
            sets[i]->UpdateMotionMask(previous, current, mask, flags);
            continue;
        }
        CmImage own;
        sets[i]->UpdateMotionMask(previous, current, own, flags);
        CmImageBufferHelpers::BitwiseOrPlaneContents(own.Allocator().GetPlane(0),
                                                     mask.Allocator().GetWriteablePlane(0));
    }
    mask.GetAttributes().m_timeStamp = current.GetAttributes().m_timeStamp;
}

void CmRegionMotionDetection::CheckMotion(const CmImage& previous, const CmImage& current)
{
    const CmBasicMotionSourceInformation information(current);
    // Detect is virtual, so the clamp holds the checks' 0..1 range for overrides too.
    const double level = std::clamp(Detect(previous, current), 0.0, 1.0);
    // Both information objects live on this stack frame, so a check may use them only during the
    // call.
    const CmMotionSourceInformation forwarded(&information, this);
    for (const auto& check : m_checks)
        check->CheckMotionLevel(level, forwarded);
}

void CmRegionMotionDetection::CheckMotionLevel(double level, const ImBasicMotionSourceInformation& information)
{
    const double clamped = std::clamp(level, 0.0, 1.0);
    const CmMotionSourceInformation forwarded(&information, this);
    for (const auto& check : m_checks)
        check->CheckMotionLevel(clamped, forwarded);
}

// Overwrites the sensitivity of the detectors held now; one added later keeps its own.
void CmRegionMotionDetection::SetNoiseSensitivity(double sensitivity)
{
    for (const auto& region : m_regions)
        region->SetNoiseSensitivity(sensitivity);
}

void CmRegionMotionDetection::Reset()
{
    for (const auto& check : m_checks)
        check->Reset();
}

CmRegionMotionDetection* CmRegionMotionDetection::Clone() const
{
    // The caller owns the result. A derived class has to override this, or its clone is only the
    // base part.
    return new CmRegionMotionDetection(*this);
}
} // namespace NmMediaProcessing
