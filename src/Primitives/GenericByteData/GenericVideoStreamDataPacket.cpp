/*
 * Gives typed access to the header of a video stream packet and translates between its codec
 * numbers and the type numbers of video blocks. Getters and setters go through the base class's
 * field helpers at the offsets below, while ReadBody takes payload, frame time and key frame flag
 * from raw bytes without building a view. Key frame, interlacing and orientation share one u16, so
 * their setters all go through ReplaceFlags.
 */
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"

#include "Primitives/GenericByteData/ImageLayout.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/TimeStamp/TimeStamp.h"

namespace NmGenericByteData
{
namespace
{
// Codec and flags are two bytes each and the times eight each, so the last field ends at byte 28,
// inside the 32-byte header.
constexpr uint64_t kCodecOffset = 6;
constexpr uint64_t kFlagsOffset = 10;
constexpr uint64_t kSequenceBeginOffset = 12;
constexpr uint64_t kFrameTimeOffset = 20;
constexpr uint16_t kKeyFrameBit = 0x1;
constexpr uint32_t kMxPEGCodec = 128;
} // namespace

CmGenericVideoStreamDataPacket::CmGenericVideoStreamDataPacket(bool releaseOnDestroy)
    : CmGenericStreamPacket(releaseOnDestroy)
{
}

CmGenericVideoStreamDataPacket::CmGenericVideoStreamDataPacket(const void* data, uint64_t length)
{
    Attach(data, length);
}

bool CmGenericVideoStreamDataPacket::IsValidCodec(uint32_t codec)
{
    return (codec >= 1 && codec <= 15) || codec == kMxPEGCodec;
}

bool CmGenericVideoStreamDataPacket::IsIntraOnlyCodec(uint32_t codec)
{
    return codec == 1 || codec == 8;
}

bool CmGenericVideoStreamDataPacket::ConvertCodecToBlockType(uint32_t codec, uint32_t& type)
{
    // Not one to one: codecs 4 and 11 both give type 4, and because 11 has no type of its own, 12
    // to 15 move down by one. H.265, codec 14, is block type 13. On failure `type` is left as it
    // was.
    if (codec >= 1 && codec <= 10)
        type = codec;
    else if (codec == 11)
        type = 4; // MPEG-4 part 2 shares the block type of codec 4
    else if (codec >= 12 && codec <= 15)
        type = codec - 1;
    else if (codec == kMxPEGCodec)
        type = 15;
    else
        return false;
    return true;
}

bool CmGenericVideoStreamDataPacket::ConvertBlockTypeToCodec(uint32_t type, uint32_t& codec)
{
    // Undoes ConvertCodecToBlockType except for codec 11, which comes back as 4. Block type 1 and
    // a bare JPEG both give codec 1; type 13 gives 13 + 1 = 14.
    if (type == kRawJPEGType)
        codec = 1;
    else if (type >= 1 && type <= 10)
        codec = type;
    else if (type >= 11 && type <= 14)
        codec = type + 1;
    else if (type == 15)
        codec = kMxPEGCodec;
    else
        return false;
    return true;
}

uint32_t CmGenericVideoStreamDataPacket::GetCodec() const
{
    // No packet and an unknown stored number both end as 0, which is not a valid codec.
    const uint16_t codec = FieldOrZero<uint16_t>(kCodecOffset);
    return IsValidCodec(codec) ? codec : 0;
}

bool CmGenericVideoStreamDataPacket::SetCodec(uint32_t codec)
{
    return IsValidCodec(codec) && WriteField(kCodecOffset, static_cast<uint16_t>(codec));
}

bool CmGenericVideoStreamDataPacket::ReplaceFlags(uint16_t keptMask, uint16_t bits)
{
    // The guard covers both the read and the write, so the new value is built from flags that are
    // still current.
    const auto guard = Guard();
    uint16_t flags = 0;
    if (!ReadField(kFlagsOffset, flags))
        return false;
    // With flags 0xF80E, SetKeyFrame(true) keeps 0xF80E & 0xFFFE and adds 1, giving 0xF80F. `bits`
    // must lie outside `keptMask`, or old bits would mix with new ones.
    return WriteField(kFlagsOffset, static_cast<uint16_t>((flags & keptMask) | bits));
}

bool CmGenericVideoStreamDataPacket::IsKeyFrame() const
{
    const uint16_t flags = FieldOrZero<uint16_t>(kFlagsOffset);
    return (flags & kKeyFrameBit) != 0;
}

bool CmGenericVideoStreamDataPacket::SetKeyFrame(bool keyFrame)
{
    return ReplaceFlags(static_cast<uint16_t>(~kKeyFrameBit), keyFrame ? kKeyFrameBit : 0);
}

bool CmGenericVideoStreamDataPacket::GetInterlacing(bool& interlaced, bool& fieldOrder, uint32_t& mode) const
{
    uint16_t flags = 0;
    const bool read = ReadField(kFlagsOffset, flags);
    InterlacingFromFlags(flags, interlaced, fieldOrder, mode);
    return read;
}

bool CmGenericVideoStreamDataPacket::SetInterlacing(bool interlaced, bool fieldOrder, uint32_t mode)
{
    return ReplaceFlags(static_cast<uint16_t>(~kInterlacingMask),
                        static_cast<uint16_t>(InterlacingToFlags(interlaced, fieldOrder, mode)));
}

bool CmGenericVideoStreamDataPacket::GetOrientationCode(uint32_t& code) const
{
    uint16_t flags = 0;
    const bool read = ReadField(kFlagsOffset, flags);
    code = OrientationCodeFromFlags(flags);
    return read;
}

bool CmGenericVideoStreamDataPacket::SetOrientationCode(uint32_t code)
{
    // Refused before the table lookup, which would wrap 16 round to code 0.
    return code < kOrientationCodeCount &&
           ReplaceFlags(static_cast<uint16_t>(~kOrientationMask), static_cast<uint16_t>(OrientationCodeToFlags(code)));
}

bool CmGenericVideoStreamDataPacket::SetOrientation(bool flipped, bool mirrored, bool quarterTurn)
{
    // Sets the three bits directly, without a code. Flipped plus quarter turn is 0x500, which
    // GetOrientationCode reports as 7.
    return ReplaceFlags(static_cast<uint16_t>(~kOrientationMask),
                        static_cast<uint16_t>(OrientationToFlags(flipped, mirrored, quarterTurn)));
}

bool CmGenericVideoStreamDataPacket::ReadBody(const void* data, uint64_t length, SmStreamPacketBody& body)
{
    // Must run first: it proves that the whole header is present, which the flags read below
    // relies on, and it resets keyFrame to false.
    if (!ReadBodyAt<kFrameTimeOffset>(data, length, body))
        return false;
    body.keyFrame = (ReadBigEndian16(static_cast<const uint8_t*>(data) + kFlagsOffset) & kKeyFrameBit) != 0;
    return true;
}

NmTimeStamp::CmTimeStamp CmGenericVideoStreamDataPacket::GetFrameTime() const
{
    return TimeFieldOrZero(kFrameTimeOffset);
}

bool CmGenericVideoStreamDataPacket::SetFrameTime(const NmTimeStamp::CmTimeStamp& time)
{
    return WriteTimeField(kFrameTimeOffset, time);
}

NmTimeStamp::CmTimeStamp CmGenericVideoStreamDataPacket::GetSequenceBeginTime() const
{
    return TimeFieldOrZero(kSequenceBeginOffset);
}

bool CmGenericVideoStreamDataPacket::SetSequenceBeginTime(const NmTimeStamp::CmTimeStamp& time)
{
    return WriteTimeField(kSequenceBeginOffset, time);
}
} // namespace NmGenericByteData
