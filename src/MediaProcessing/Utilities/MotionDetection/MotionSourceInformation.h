#pragma once

#include "MediaProcessing/Utilities/MotionDetection/BasicMotionSourceInformation.h"

namespace NmMediaProcessing
{
class CmRegionMotionDetection;

// Source information that also names the region motion detection which handed it on.
class ImMotionSourceInformation : public ImBasicMotionSourceInformation
{
public:
    virtual CmRegionMotionDetection* GetRegionMotionDetection() const = 0;
};

// Forwards the image and its time to the inner information; owns neither pointer, both of which
// outlive it on the detector's stack.
class CmMotionSourceInformation : public ImMotionSourceInformation
{
public:
    CmMotionSourceInformation(const ImBasicMotionSourceInformation* inner, CmRegionMotionDetection* detection)
        : m_inner(inner)
        , m_detection(detection)
    {
    }

    NmTimeStamp::CmTimeStamp GetTimeStamp() const override { return m_inner->GetTimeStamp(); }
    CmImage GetImage() const override { return m_inner->GetImage(); }
    CmRegionMotionDetection* GetRegionMotionDetection() const override { return m_detection; }

private:
    const ImBasicMotionSourceInformation* m_inner;
    CmRegionMotionDetection* m_detection;
};
} // namespace NmMediaProcessing
