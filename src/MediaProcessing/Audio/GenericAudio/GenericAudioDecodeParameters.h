#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Limits for one call of the generic decoder: bytes and duration of decoded audio. A value of 0
// in either lifts both limits.
class CmGenericAudioDecodeParameters
{
public:
    CmGenericAudioDecodeParameters() = default;
    CmGenericAudioDecodeParameters(uint64_t maximumSize, const NmTimeStamp::CmTimeSpan& maximumDuration)
        : m_maximumSize(maximumSize)
        , m_maximumDuration(maximumDuration)
    {
    }
    virtual ~CmGenericAudioDecodeParameters() = default;

    uint64_t GetMaximumSize() const { return m_maximumSize; }
    NmTimeStamp::CmTimeSpan GetMaximumDuration() const { return m_maximumDuration; }

private:
    uint64_t m_maximumSize = 0;
    NmTimeStamp::CmTimeSpan m_maximumDuration;
};
} // namespace NmMediaProcessing
