#pragma once

#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include <cstddef>
#include <cstdint>

namespace NmToolkit
{
// The kinds of media the factory keeps apart; one result holds one kind only.
enum class EmMediaKind : uint32_t
{
    None = 0,
    Video = 1,
    Audio = 2,
    MetaData = 3,
};

// What a media data object is made of: the times and the payload inside the packet.
struct SmMediaPacketInfo
{
    NmTimeStamp::CmTimeStamp begin;
    NmTimeStamp::CmTimeStamp end;
    const uint8_t* body = nullptr;
    uint64_t bodySize = 0;
    EmMediaKind kind = EmMediaKind::None;
};

// A video frame at position `index` of a list (not `single`) must be the list's only key frame,
// in front; throws the factory's integrity error otherwise. False where `packet` holds no video
// stream packet.
bool GetSpecificByteDataPacketInfo(const NmGenericByteData::CmGenericVideoStreamDataPacket& packet, bool single,
                                   size_t index, SmMediaPacketInfo& info);

// The media inside `packet`: a video, audio or metadata stream packet, or the first of these
// (in that order of preference) inside a multi packet, which then replaces `packet` by a copy
// of its own so that the data block is that stream packet alone. False for anything else.
bool GetByteDataPacketInfo(CmMediaDataFactory::packet_ptr_t& packet, bool single, size_t index,
                           SmMediaPacketInfo& info);
// As above with the packet's bytes as GetPacketBytes gave them, read once by the caller.
bool GetByteDataPacketInfo(CmMediaDataFactory::packet_ptr_t& packet, const NmGenericByteData::SmPacketBytes& bytes,
                           bool single, size_t index, SmMediaPacketInfo& info);
} // namespace NmToolkit
