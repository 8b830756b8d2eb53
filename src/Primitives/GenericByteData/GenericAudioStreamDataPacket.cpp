/*
 * Reads and writes the fields of an audio stream packet in place, at fixed byte offsets in its
 * header. The typed field helpers of the base container do the locking, the bounds check and the
 * byte order; the code here adds the value ranges. Setters refuse values out of range, while
 * getters pass on what the packet holds, apart from the codec, where an unknown value reads as 0.
 */
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cmath>
#include <limits>

namespace NmGenericByteData
{
namespace
{
// Offsets count from the packet start, and the fields do not overlap: the four-byte sample count
// at 20 ends where the channel byte at 24 begins, and the four-byte rate at 26 ends at the
// parameter, 30.
constexpr uint64_t kCodecOffset = 6;
constexpr uint64_t kTimeStampOffset = 12;
constexpr uint64_t kSamplesOffset = 20;
constexpr uint64_t kChannelsOffset = 24;
constexpr uint64_t kBitsOffset = 25;
constexpr uint64_t kRateOffset = 26;
constexpr uint64_t kParameterOffset = 30;
} // namespace

CmGenericAudioStreamDataPacket::CmGenericAudioStreamDataPacket(bool releaseOnDestroy)
    : CmGenericStreamPacket(releaseOnDestroy)
{
}

CmGenericAudioStreamDataPacket::CmGenericAudioStreamDataPacket(const void* data, uint64_t length)
{
    Attach(data, length);
}

bool CmGenericAudioStreamDataPacket::IsValidCodec(uint32_t codec)
{
    // 13 to 15 are a gap, and 0 is refused too, so SetCodec cannot store the 0 that GetCodec gives
    // for an unknown codec.
    return (codec >= 1 && codec <= 12) || (codec >= 16 && codec <= 20);
}

uint32_t CmGenericAudioStreamDataPacket::GetCodec() const
{
    const uint16_t codec = FieldOrZero<uint16_t>(kCodecOffset);
    return IsValidCodec(codec) ? codec : 0;
}

bool CmGenericAudioStreamDataPacket::SetCodec(uint32_t codec)
{
    // The check sees all 32 bits before the cast; 65,537 would otherwise be stored as 1.
    return IsValidCodec(codec) && WriteField(kCodecOffset, static_cast<uint16_t>(codec));
}

uint16_t CmGenericAudioStreamDataPacket::GetPreviousSequenceNumber() const
{
    const auto guard = Guard();
    uint16_t sequenceNumber = 0;
    // FieldOrZero would not do here: a failed read must give 0, not 0 - 1, which wraps to 65,535.
    // A stored 0 does give 65,535.
    if (!ReadField(8, sequenceNumber))
        return 0;
    return static_cast<uint16_t>(sequenceNumber - 1);
}

bool CmGenericAudioStreamDataPacket::ReadBody(const void* data, uint64_t length, SmStreamPacketBody& body)
{
    return ReadBodyAt<kTimeStampOffset>(data, length, body);
}

NmTimeStamp::CmTimeStamp CmGenericAudioStreamDataPacket::GetTimeStamp() const
{
    return TimeFieldOrZero(kTimeStampOffset);
}

bool CmGenericAudioStreamDataPacket::SetTimeStamp(const NmTimeStamp::CmTimeStamp& timeStamp)
{
    return WriteTimeField(kTimeStampOffset, timeStamp);
}

uint32_t CmGenericAudioStreamDataPacket::GetNumberOfSamples() const
{
    return FieldOrZero<uint32_t>(kSamplesOffset);
}

bool CmGenericAudioStreamDataPacket::SetNumberOfSamples(uint32_t samples)
{
    return samples >= 2 && WriteField(kSamplesOffset, samples);
}

uint32_t CmGenericAudioStreamDataPacket::GetChannelCount() const
{
    return FieldOrZero<uint8_t>(kChannelsOffset);
}

bool CmGenericAudioStreamDataPacket::SetChannelCount(uint32_t channels)
{
    return channels >= 1 && channels <= 255 && WriteField(kChannelsOffset, static_cast<uint8_t>(channels));
}

uint32_t CmGenericAudioStreamDataPacket::GetBitsPerSample() const
{
    return FieldOrZero<uint8_t>(kBitsOffset);
}

bool CmGenericAudioStreamDataPacket::SetBitsPerSample(uint32_t bits)
{
    return bits >= 1 && bits <= 255 && WriteField(kBitsOffset, static_cast<uint8_t>(bits));
}

uint64_t CmGenericAudioStreamDataPacket::GetSamplingRate() const
{
    return FieldOrZero<uint32_t>(kRateOffset);
}

bool CmGenericAudioStreamDataPacket::SetSamplingRate(uint64_t rate)
{
    // The field holds 32 bits; a larger rate would be stored as another, wrong one.
    return rate >= 2 && rate <= std::numeric_limits<uint32_t>::max() &&
           WriteField(kRateOffset, static_cast<uint32_t>(rate));
}

uint16_t CmGenericAudioStreamDataPacket::GetCodecParameter() const
{
    return FieldOrZero<uint16_t>(kParameterOffset);
}

bool CmGenericAudioStreamDataPacket::SetCodecParameter(uint16_t parameter)
{
    return WriteField(kParameterOffset, parameter);
}

NmTimeStamp::CmTimeSpan CmGenericAudioStreamDataPacket::GetDuration() const
{
    // One lock over both reads keeps the sample count and the rate from the same packet; the
    // getters lock again, which the re-entrant lock allows.
    const auto guard = Guard();
    const uint32_t samples = GetNumberOfSamples();
    const uint64_t rate = GetSamplingRate();
    if (samples == 0 || rate == 0)
        return NmTimeStamp::CmTimeSpan();
    // 1,024 samples at 44,100 per second last about 23.21995 ms: 23 whole milliseconds, and the
    // rest, about 2,199.5 ticks, rounds up to 2,200.
    const double milliseconds = static_cast<double>(samples) / static_cast<double>(rate) * 1000.0;
    const double whole = std::floor(milliseconds);
    const auto ticks = static_cast<int64_t>(std::ceil((milliseconds - whole) * 10000.0));
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, static_cast<int64_t>(whole), ticks);
}
} // namespace NmGenericByteData
