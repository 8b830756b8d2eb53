#pragma once

#include <cstdint>

namespace NmTimeStamp
{
class CmTimeStamp;
}

namespace NmGenericByteData
{
// A time field as the packet getters read it: u64 milliseconds since 1970. Counts too large for
// a stamp throw the time error.
NmTimeStamp::CmTimeStamp TimeFromField(uint64_t milliseconds);

// What a media item is made of, read straight from a stream packet's bytes by the packet class's
// ReadBody, which answers as a view of that class over the same bytes would: the payload, the
// item's time field and (video only) the key frame flag. The time stays a field until asked
// for, so a caller may check the flags before a bad time throws.
struct SmStreamPacketBody
{
    const uint8_t* payload = nullptr;
    uint64_t payloadSize = 0;
    uint64_t timeField = 0;
    bool keyFrame = false;

    NmTimeStamp::CmTimeStamp GetTime() const;
};
} // namespace NmGenericByteData
