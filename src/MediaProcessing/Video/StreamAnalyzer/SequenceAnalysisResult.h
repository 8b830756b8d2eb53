#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// How a packet stands to the packets before it.
enum EmSequenceAnalysisKind : uint32_t
{
    SequenceContinues = 0,
    // A bare JPEG image, independent of everything before it.
    SequenceIndependentImage = 1,
    // The packet's time does not follow, or its sequence cannot be the current one.
    SequenceTimeDiscontinuity = 2,
    // A frame of a later sequence whose key frame has not been seen.
    SequenceKeyFrameMissing = 3,
    // The sequence number does not follow: packets are missing.
    SequencePacketsLost = 4,
};

struct SmSequenceAnalysisResult
{
    uint32_t m_kind = SequenceContinues;
    bool m_keyFrame = false;
};
} // namespace NmMediaProcessing
