/*
 * Works out the times, the kind and the payload of the media inside a packet. The packet is asked
 * once for its bytes, and their type picks the path: a single stream packet is read straight from
 * those bytes, while a multi packet is searched for a stream packet, whose copy then takes the
 * place of the caller's packet. The paths meet in two small helpers that fill the result, one for
 * timed packets and one for video. When a call returns false or throws, the result struct is as it
 * was before.
 */
#include "Toolkits/Framework/MediaData/MediaPacketInfo.h"

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/GenericByteData/StreamPacketBody.h"
#include "Toolkits/Framework/MediaData/MediaDataFactoryError.h"

namespace NmToolkit
{
namespace
{
using NmGenericByteData::CmGenericAudioStreamDataPacket;
using NmGenericByteData::CmGenericByteDataMultiPacket;
using NmGenericByteData::CmGenericMetaDataStreamPacket;
using NmGenericByteData::CmGenericVideoStreamDataPacket;

// Audio and metadata packets carry one time: the item begins and ends there.
bool TimedPacketInfo(const NmGenericByteData::SmStreamPacketBody& body, EmMediaKind kind, SmMediaPacketInfo& info)
{
    info.begin = body.GetTime();
    info.end = info.begin;
    // The pointer is stored, not the payload, so the info must not outlive the bytes the body was
    // read from.
    info.body = body.payload;
    info.bodySize = body.payloadSize;
    info.kind = kind;
    return true;
}

// Reads from the packet's own buffer: given the fresh copy of a packet, the info points into that
// copy and not into the multi packet it came from.
template <class Packet> bool GetTimedPacketInfo(const Packet& packet, EmMediaKind kind, SmMediaPacketInfo& info)
{
    NmGenericByteData::SmStreamPacketBody body;
    return Packet::ReadBody(packet.GetBuffer(), packet.GetSize(), body) && TimedPacketInfo(body, kind, info);
}

// The test compares two flags, so it refuses a frame that is no key frame at index 0 as well as a
// key frame at index 1 or later. It comes before the first write to the info.
bool VideoPacketInfo(const NmGenericByteData::SmStreamPacketBody& body, bool single, size_t index,
                     SmMediaPacketInfo& info)
{
    // A list hands out one group of pictures: decoding starts at its first item only.
    if (!single && body.keyFrame != (index == 0))
        ThrowMediaDataFactoryError(NmMediaDataFactoryOperation::GetSpecificByteDataPacketInfo, 179,
                                   "Invalid index and byte data relationship");
    info.begin = body.GetTime();
    info.end = info.begin;
    info.body = body.payload;
    info.bodySize = body.payloadSize;
    info.kind = EmMediaKind::Video;
    return true;
}

// Reads the stream packet at `data` as `Packet` over bytes of its own, which replace `packet`.
template <class Packet>
const Packet& ReplaceByOwnCopy(CmMediaDataFactory::packet_ptr_t& packet, const uint8_t* data, uint64_t size)
{
    // The source bytes may be kept alive by `packet` alone, so the copy has to be complete before
    // the assignment lets them go. If making it throws, `packet` still holds what it held.
    const Packet view(data, size);
    auto* copy = new Packet(view);
    packet = CmMediaDataFactory::packet_ptr_t(copy);
    // Good while `packet` goes on holding the copy.
    return *copy;
}

// Every item passes here: its fields are read from the bytes, without a typed view made and
// destroyed for them.
bool GetStreamPacketInfo(const uint8_t* data, uint64_t size, uint32_t type, bool single, size_t index,
                         SmMediaPacketInfo& info)
{
    NmGenericByteData::SmStreamPacketBody body;
    switch (type)
    {
    case NmGenericByteData::kVideoStreamPacketType:
        return CmGenericVideoStreamDataPacket::ReadBody(data, size, body) && VideoPacketInfo(body, single, index, info);
    case NmGenericByteData::kAudioStreamPacketType:
        return CmGenericAudioStreamDataPacket::ReadBody(data, size, body) &&
               TimedPacketInfo(body, EmMediaKind::Audio, info);
    case NmGenericByteData::kMetaDataStreamPacketType:
        return CmGenericMetaDataStreamPacket::ReadBody(data, size, body) &&
               TimedPacketInfo(body, EmMediaKind::MetaData, info);
    default: return false;
    }
}

bool GetMultiPacketInfo(CmMediaDataFactory::packet_ptr_t& packet, const NmGenericByteData::SmPacketBytes& bytes,
                        bool single, size_t index, SmMediaPacketInfo& info)
{
    // A view over bytes that `packet` may be the last to hold. Once a branch below has replaced
    // `packet`, neither this view nor `data` may be used again, which is why each branch returns
    // at once.
    const CmGenericByteDataMultiPacket multi(bytes.buffer, bytes.size);
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (multi.FindVideoStreamPacket(data, size))
    {
        const auto& video = ReplaceByOwnCopy<CmGenericVideoStreamDataPacket>(packet, data, size);
        // An empty video packet ends the search with false: audio and metadata are not tried,
        // although `packet` has already been replaced.
        return !video.IsEmpty() && GetSpecificByteDataPacketInfo(video, single, index, info);
    }
    if (multi.FindAudioStreamPacket(data, size))
        return GetTimedPacketInfo(ReplaceByOwnCopy<CmGenericAudioStreamDataPacket>(packet, data, size),
                                  EmMediaKind::Audio, info);
    if (multi.FindMetaDataStreamPacket(data, size))
        return GetTimedPacketInfo(ReplaceByOwnCopy<CmGenericMetaDataStreamPacket>(packet, data, size),
                                  EmMediaKind::MetaData, info);
    return false;
}
} // namespace

// Bytes that cannot be read give false before the key frame rule is looked at, so the integrity
// error is raised for readable video alone.
bool GetSpecificByteDataPacketInfo(const CmGenericVideoStreamDataPacket& packet, bool single, size_t index,
                                   SmMediaPacketInfo& info)
{
    NmGenericByteData::SmStreamPacketBody body;
    return CmGenericVideoStreamDataPacket::ReadBody(packet.GetBuffer(), packet.GetSize(), body) &&
           VideoPacketInfo(body, single, index, info);
}

bool GetByteDataPacketInfo(CmMediaDataFactory::packet_ptr_t& packet, bool single, size_t index, SmMediaPacketInfo& info)
{
    // One look at the packet: each question to it takes its lock.
    if (!packet)
        return false;
    return GetByteDataPacketInfo(packet, packet->GetPacketBytes(), single, index, info);
}

// `bytes` must belong to `packet` as it is now, since a pair that does not match would give an
// info about other memory than the caller holds.
bool GetByteDataPacketInfo(CmMediaDataFactory::packet_ptr_t& packet, const NmGenericByteData::SmPacketBytes& bytes,
                           bool single, size_t index, SmMediaPacketInfo& info)
{
    if (bytes.buffer == nullptr)
        return false;
    if (NmGenericByteData::IsSinglePacketType(bytes.type))
        return GetStreamPacketInfo(bytes.buffer, bytes.size, bytes.type, single, index, info);
    // The one branch that can change `packet`; a single stream packet leaves the caller's pointer
    // alone.
    if (bytes.type == NmGenericByteData::kMultiPacketType)
        return GetMultiPacketInfo(packet, bytes, single, index, info);
    return false;
}
} // namespace NmToolkit
