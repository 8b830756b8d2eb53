#pragma once

#include "MediaProcessing/Image/Image.h"
#include "Primitives/TimeStamp/TimeStamp.h"

namespace NmMediaProcessing
{
// What travels with a motion level to the check that judges it, so that a check which switches
// motion on or off can name the image and the time it judged. Made on the stack of the detector
// call that hands it on; a receiver uses it only during that call.
class ImBasicMotionSourceInformation
{
public:
    virtual ~ImBasicMotionSourceInformation() = default;

    virtual NmTimeStamp::CmTimeStamp GetTimeStamp() const = 0;
    virtual CmImage GetImage() const = 0;
};

// Source information over a copy of the judged image (sharing its pixels).
class CmBasicMotionSourceInformation : public ImBasicMotionSourceInformation
{
public:
    // An image without image data throws the integrity error "Invalid image given as source
    // information" (code 2).
    explicit CmBasicMotionSourceInformation(const CmImage& image);

    // The image's capture time.
    NmTimeStamp::CmTimeStamp GetTimeStamp() const override;
    CmImage GetImage() const override;

private:
    CmImage m_image;
};
} // namespace NmMediaProcessing
