#pragma once

#include "Primitives/GenericByteData/GenericStreamPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmTimeStamp
{
class CmTimeSpan;
}

namespace NmGenericByteData
{
// An audio stream packet (type 32, 42-byte header): codec, sequence number, time of the first
// sample, sample count, channel count, bits per sample, sampling rate and a codec parameter
// passed between encoder and decoder unchanged. Getters give 0 (or 1970) and setters false
// when the object holds no audio packet or the value is refused.
class CmGenericAudioStreamDataPacket : public CmGenericStreamPacket<kAudioStreamPacketType, kAudioStreamHeaderLength>
{
public:
    explicit CmGenericAudioStreamDataPacket(bool releaseOnDestroy);
    CmGenericAudioStreamDataPacket(const void* data, uint64_t length);
    ~CmGenericAudioStreamDataPacket() override = default;

    // 1 "PCM" to 12 "G.729" and 16 "MPEG-1" to 20 "DTS"; 0 for any other stored value.
    uint32_t GetCodec() const;
    bool SetCodec(uint32_t codec);
    using CmGenericByteDataSinglePacket::GetSequenceNumber;
    using CmGenericByteDataSinglePacket::SetSequenceNumber;
    // The number the previous packet of the stream had, modulo 65 536.
    uint16_t GetPreviousSequenceNumber() const;
    NmTimeStamp::CmTimeStamp GetTimeStamp() const;
    bool SetTimeStamp(const NmTimeStamp::CmTimeStamp& timeStamp);
    uint32_t GetNumberOfSamples() const;
    // At least 2.
    bool SetNumberOfSamples(uint32_t samples);
    uint32_t GetChannelCount() const;
    // 1 to 255.
    bool SetChannelCount(uint32_t channels);
    uint32_t GetBitsPerSample() const;
    // 1 to 255.
    bool SetBitsPerSample(uint32_t bits);
    uint64_t GetSamplingRate() const;
    // 2 to 2^32 - 1 samples per second.
    bool SetSamplingRate(uint64_t rate);
    uint16_t GetCodecParameter() const;
    bool SetCodecParameter(uint16_t parameter);
    // The samples' playing time: whole milliseconds plus the rest rounded up to 100 ns ticks.
    NmTimeStamp::CmTimeSpan GetDuration() const;

    // The payload and time field of the audio packet in the `length` bytes at `data`, as a view
    // over them would give them; false where the view would be empty.
    static bool ReadBody(const void* data, uint64_t length, SmStreamPacketBody& body);
    static bool IsValidCodec(uint32_t codec);
};
} // namespace NmGenericByteData
