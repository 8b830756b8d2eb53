#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmGenericByteData
{
class CmGenericByteData;

// The audio payload and its description, taken once from an audio stream packet, from the
// first audio packet of a multi packet, or from a bare JPEG image (whole buffer, codec 0). The
// record is usable only when m_payload is not null; it points into the packet's bytes, which
// must outlive it, and holds no lock.
class CmRawAudioByteDataAccess
{
public:
    // A bare JPEG image takes `defaultTime`, or the current time when none is given.
    explicit CmRawAudioByteDataAccess(const CmGenericByteData& packet,
                                      const NmTimeStamp::CmTimeStamp* defaultTime = nullptr);

    NmTimeStamp::CmTimeStamp GetTimeStamp() const { return m_timeStamp; }

    const uint8_t* m_payload = nullptr;
    uint64_t m_payloadSize = 0;
    const uint8_t* m_buffer = nullptr;
    uint64_t m_bufferSize = 0;
    uint32_t m_codec = 0;
    NmTimeStamp::CmTimeStamp m_timeStamp;
    uint64_t m_channelCount = 0;
    uint64_t m_samplingRate = 0;
    uint64_t m_bitsPerSample = 0;
};
} // namespace NmGenericByteData
