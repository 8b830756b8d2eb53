#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmGenericByteData
{
class CmGenericByteData;
class CmGenericVideoStreamDataPacket;

// The coded video payload of any video packet and the description of its frames, taken once:
// a bare JPEG image, a video block, a video stream packet, or the first video stream packet of
// a multi packet. Usable only when m_payload is not null; it points into the packet's bytes,
// which must outlive it, and holds no lock.
//
// A strict record (lenient false) stays unusable at the first check that fails: times that do
// not fit the image count, a non-key frame of an intra-only codec, unreadable flags. A lenient
// one goes on and keeps what each failed check wrote.
class CmRawVideoByteDataAccess
{
public:
    // A bare JPEG image takes `defaultTime`, or the current time when none is given.
    CmRawVideoByteDataAccess(const CmGenericByteData& packet, bool lenient,
                             const NmTimeStamp::CmTimeStamp* defaultTime = nullptr);

    // The time of image `index`: the first from the record, later ones from the block. An index
    // at or past the image count throws the integrity error (code 2).
    bool GetTimeStampForImage(uint64_t index, NmTimeStamp::CmTimeStamp& time) const;
    bool IsInterlaced() const { return m_interlaced; }
    bool GetFieldOrderFlag() const { return m_fieldOrder; }
    bool IsKeyFrame() const { return m_keyFrame; }

    const uint8_t* m_payload = nullptr;
    uint64_t m_payloadSize = 0;
    const uint8_t* m_buffer = nullptr;
    uint64_t m_bufferSize = 0;
    uint32_t m_codec = 0;
    uint32_t m_orientationCode = 0;
    bool m_interlaced = false;
    bool m_fieldOrder = false;
    uint32_t m_interlacingMode = 0;
    NmTimeStamp::CmTimeStamp m_timeStamp;
    uint64_t m_imageCount = 0;
    // The first image decodes by itself; always so for bare JPEG images and blocks.
    bool m_keyFrame = false;
    bool m_lenient = false;
    // -1 unless the packet itself is a video stream packet.
    int32_t m_sequenceNumber = -1;

private:
    void FillFromBlock();
    void FillFromStreamPacket(const uint8_t* data, uint64_t size);
};
} // namespace NmGenericByteData
