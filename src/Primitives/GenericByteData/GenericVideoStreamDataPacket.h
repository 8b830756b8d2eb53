#pragma once

#include "Primitives/GenericByteData/GenericStreamPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmGenericByteData
{
// A video stream packet (type 16, 32-byte header): one coded frame with its codec, sequence
// number, frame flags (key frame, interlacing, orientation), the time at which its sequence
// (group of pictures) began and its own time.
//
// Codec numbers: 1 JPEG, 4, 5, 6 and 11 MPEG-4 part 2, 7 and 9 H.263, 8 JPEG 2000, 10 H.264,
// 14 H.265, 15 AV1, 128 MxPEG; 2, 3, 12 and 13 are valid but no decoder takes them.
class CmGenericVideoStreamDataPacket : public CmGenericStreamPacket<kVideoStreamPacketType, kVideoStreamHeaderLength>
{
public:
    explicit CmGenericVideoStreamDataPacket(bool releaseOnDestroy);
    CmGenericVideoStreamDataPacket(const void* data, uint64_t length);
    ~CmGenericVideoStreamDataPacket() override = default;

    // The stored codec when it is a valid number, else 0.
    uint32_t GetCodec() const;
    bool SetCodec(uint32_t codec);
    bool IsKeyFrame() const;
    bool SetKeyFrame(bool keyFrame);
    // Outputs are zeroed first; false when the object holds no video stream packet.
    bool GetInterlacing(bool& interlaced, bool& fieldOrder, uint32_t& mode) const;
    bool SetInterlacing(bool interlaced, bool fieldOrder, uint32_t mode);
    bool GetOrientationCode(uint32_t& code) const;
    // Codes above 15 are refused.
    bool SetOrientationCode(uint32_t code);
    bool SetOrientation(bool flipped, bool mirrored, bool quarterTurn);
    using CmGenericByteDataSinglePacket::GetSequenceNumber;
    using CmGenericByteDataSinglePacket::SetSequenceNumber;
    NmTimeStamp::CmTimeStamp GetFrameTime() const;
    bool SetFrameTime(const NmTimeStamp::CmTimeStamp& time);
    NmTimeStamp::CmTimeStamp GetSequenceBeginTime() const;
    bool SetSequenceBeginTime(const NmTimeStamp::CmTimeStamp& time);

    // The payload, frame time field and key frame flag of the video packet in the `length` bytes
    // at `data`, as a view over them would give them; false where the view would be empty.
    static bool ReadBody(const void* data, uint64_t length, SmStreamPacketBody& body);
    static bool IsValidCodec(uint32_t codec);
    // JPEG and JPEG 2000: every frame must be a key frame.
    static bool IsIntraOnlyCodec(uint32_t codec);
    // Blocks name their codec by their type; false for numbers outside the table.
    static bool ConvertCodecToBlockType(uint32_t codec, uint32_t& type);
    static bool ConvertBlockTypeToCodec(uint32_t type, uint32_t& codec);

private:
    bool ReplaceFlags(uint16_t keptMask, uint16_t bits);
};
} // namespace NmGenericByteData
