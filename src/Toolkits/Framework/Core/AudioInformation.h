#pragma once

#include "Toolkits/Framework/Core/AudioToolkit.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// One audio package as the source delivered it, undecoded, with its format. Getters read the
// package's header on first use; the bytes stay valid while the object lives.
class ImAudioToolkit::ImAudioInformation
{
public:
    virtual ~ImAudioInformation() = default;

    // The audio bytes after the skip.
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetChannels() = 0;
    // Hz.
    virtual uint64_t GetSamplingRate() = 0;
    virtual uint64_t GetBitsPerSample() = 0;
    // Bytes after the skip.
    virtual uint64_t GetDataSize() = 0;
    virtual std::string GetCodecName() = 0;
    // Leaves `milliseconds` more out at the start of the bytes; the time stamp stays.
    virtual void Skip(uint64_t milliseconds) = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual int64_t GetTimeStamp() = 0;
};
} // namespace NmToolkit
