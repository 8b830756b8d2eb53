#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

namespace NmMediaProcessing
{
// Turns, flips and mirrors an image until its orientation equals a target orientation: a quarter
// turn, when one is due, is done in one transposition that also takes up the flips; without one,
// a single flip or mirror uses the flip transformations and both together one mirror about both
// axes. Chroma-subsampled pictures are converted only where an odd size in a turned or mirrored
// direction needs it (as the flips and the turn do). The result's orientation is the target's
// normal form. Pictures with fields cannot be turned.
class CmNormalizeImageOrientation : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // The upright orientation: no quarter turn, not flipped, not mirrored.
    CmNormalizeImageOrientation() = default;
    explicit CmNormalizeImageOrientation(const SmImageOrientation& target);
    ~CmNormalizeImageOrientation() override;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmNormalizeImageOrientation* Clone() const override;

private:
    CmNormalizeImageOrientation(const CmNormalizeImageOrientation& other) = default;

    void Turn(const CmImage& source, CmImage& destination) const;

    SmImageOrientation m_target;
};
} // namespace NmMediaProcessing
