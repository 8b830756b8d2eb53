#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The description of one compressed frame, passed by value into every decode call. Decoders copy
// the id into the result of the call that outputs the frame's picture, so callers match pictures
// to frames also when a decoder reorders or delays them.
struct SmFrameInfo
{
    // The bits Compare sets.
    enum : uint32_t
    {
        FrameIdDiffers = 1,
        TimeStampDiffers = 2,
        KeyFrameDiffers = 4,
    };

    uint32_t m_frameId = 0xFFFFFFFF; // no frame
    NmTimeStamp::CmTimeStamp m_timeStamp;
    bool m_keyFrame = false;

    // The mask of the fields in which `a` and `b` differ; 0 when equal.
    static uint32_t Compare(const SmFrameInfo& a, const SmFrameInfo& b)
    {
        return (a.m_frameId != b.m_frameId ? FrameIdDiffers : 0u) |
               (a.m_timeStamp != b.m_timeStamp ? TimeStampDiffers : 0u) |
               (a.m_keyFrame != b.m_keyFrame ? KeyFrameDiffers : 0u);
    }
};
} // namespace NmMediaProcessing
