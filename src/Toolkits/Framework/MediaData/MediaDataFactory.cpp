#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverter.h"
#include "Toolkits/Framework/Core/DataProperty.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PropertySetWrapper.h"
#include "Toolkits/Framework/MediaData/MediaDataFactoryError.h"
#include "Toolkits/Framework/MediaData/MediaDataFactoryInputs.h"
#include "Toolkits/Framework/MediaData/MediaDataVector_NEW.h"
#include "Toolkits/Framework/MediaData/MediaItemProperties.h"
#include "Toolkits/Framework/MediaData/MediaPacketInfo.h"
#include "Primitives/GenericByteData/PacketTypes.h"

#include <memory>
#include <span>
#include <utility>

namespace NmToolkit
{
namespace
{
using NmGenericByteData::CmGenericByteData;
using NmTimeStamp::CmTimeStamp;
using packet_ptr_t = CmMediaDataFactory::packet_ptr_t;
using property_set_ptr_t = CmMediaData_NEW::property_set_ptr_t;

// Beside each packet made from a buffer: its element.
constexpr size_t ElementRoom = CmMediaDataVector_NEW::element_ptr_t::RoomFor<CmMediaData_NEW>();
// Beside a packet made alone: the vector it is the one element of, too.
constexpr size_t VectorRoom = CmMediaDataVector_NEW::element_ptr_t::RoomForPlain<CmMediaDataVector_NEW>();

constexpr char kSubPropertiesForEmptyData[] = "Sub-properties defined for empty media data!";
constexpr char kInvalidAmountOfProperties[] = "Invalid amount of properties defined!";
constexpr char kInvalidPointers[] = "Invalid media data pointers given!";
constexpr char kInvalidData[] = "Invalid media data given!";
constexpr char kPropertyExists[] = "Properties already contain given property";

[[noreturn]] void ThrowFromCreateMediaData(int32_t line, const char* message)
{
    ThrowMediaDataFactoryError(NmMediaDataFactoryOperation::CreateMediaData, line, message);
}

ImData* CreateEmptyMediaData(std::unique_ptr<ImPropertySet> properties)
{
    const property_set_ptr_t shared(properties.release());
    return new CmMediaData_NEW(shared);
}

ImData* CreateEmptyMediaDataVector(CmItemProperties& properties)
{
    return new CmMediaDataVector_NEW(properties.Share());
}

// Media data outlive the call and may cross threads: a packet that does not free its own bytes
// (a view of someone's buffer) is replaced by a copy that does.
packet_ptr_t OwnedPacket(const packet_ptr_t& packet)
{
    if (packet->IsOwner() && packet->GetReleaseOnDestroy())
        return packet;
    return packet_ptr_t(new CmGenericByteData(*packet));
}

// The packet a caller's buffer holds, over bytes that live as long as it does: a copy of the
// buffer, or the buffer itself; null when the bytes are no packet (a taken buffer stays the
// caller's to free). The packet is its own test of the bytes: no second object looks at them
// first. Packet and count share one allocation, and so do a copy of the bytes and `room` for
// what is made beside the packet. `read` is the packet's one read of its bytes.
packet_ptr_t PacketOverBuffer(uint8_t* data, uint64_t size, bool copy, size_t room,
                              NmGenericByteData::SmPacketBytes& read)
{
    if (copy)
    {
        packet_ptr_t packet = room != 0 ? packet_ptr_t::MakeOverCopyWithRoom(data, size, room, read)
                                        : packet_ptr_t::MakeOverCopy(data, size, read);
        if (read.buffer == nullptr)
            return {};
        return packet;
    }
    std::unique_ptr<uint8_t[]> bytes(data);
    packet_ptr_t packet;
    try
    {
        packet = packet_ptr_t::Make(bytes, size);
    }
    catch (...)
    {
        bytes.release();
        throw;
    }
    // Bytes still held were not taken: they hold no packet.
    if (!bytes)
    {
        read = packet->GetPacketBytes();
        return packet;
    }
    bytes.release();
    return {};
}

std::unique_ptr<CmMediaData_NEW> MakeMediaData(const packet_ptr_t& packet, const SmMediaPacketInfo& info,
                                               std::unique_ptr<ImPropertySet> properties)
{
    const property_set_ptr_t shared(properties.release());
    return std::make_unique<CmMediaData_NEW>(packet, info.body, info.bodySize, shared, info.begin, info.end);
}

// An element of a vector, with its count in the room its packet's allocation keeps for it, or
// else in one allocation of its own.
CmMediaDataVector_NEW::element_ptr_t MakeElement(packet_ptr_t packet, const SmMediaPacketInfo& info,
                                                 property_set_ptr_t properties)
{
    return CmMediaDataVector_NEW::element_ptr_t::MakeBeside<CmMediaData_NEW>(
        packet, std::move(packet), info.body, info.bodySize, std::move(properties), info.begin, info.end);
}

// The result of one packet made here that is no block, as the general loop would make it: one
// element, with the one set if there is one; null where the loop would drop the packet.
ImData* CreateSingleElementVector(packet_ptr_t& made, const NmGenericByteData::SmPacketBytes& bytes,
                                  CmPropertyListOwner& sets, CmItemProperties& ownProperties)
{
    SmMediaPacketInfo info;
    packet_ptr_t packet = std::move(made);
    if (!GetByteDataPacketInfo(packet, bytes, false, 0, info))
        return nullptr;
    property_set_ptr_t set = sets.IsEmpty() ? property_set_ptr_t() : sets.Take(0);
    if (info.end.GetTicks() < info.begin.GetTicks())
        return nullptr;
    // The vector's times are its element's, in whole milliseconds.
    const CmTimeStamp begin(info.begin.GetMilliseconds());
    const CmTimeStamp end(info.end.GetMilliseconds());
    // Taken while the packet has no other holder; the element then takes its own.
    CmMediaDataVector_NEW::element_ptr_t::room_share_t room;
    void* const at = packet_ptr_t::RoomBeside<CmMediaDataVector_NEW>(packet, room);
    property_set_ptr_t shared = ownProperties.Share();
    CmMediaDataVector_NEW::element_ptr_t element = MakeElement(std::move(packet), info, std::move(set));
    const bool noCombine = info.kind != EmMediaKind::Video;
    if (at == nullptr)
        return new CmMediaDataVector_NEW(std::move(shared), std::move(element), noCombine, begin, end);
    return new (at)
        CmMediaDataVector_NEW(std::move(room), std::move(shared), std::move(element), noCombine, begin, end);
}

// A set made here, counted; null stays null without a count.
property_set_ptr_t Share(std::unique_ptr<ImPropertySet> set)
{
    if (!set)
        return {};
    property_set_ptr_t shared(set.get());
    set.release();
    return shared;
}

// The block a result was split from, kept beside the frames for whoever signs what was
// recorded: the result's properties become a wrapper over the given ones that adds it. A block
// made here keeps its bytes already.
std::unique_ptr<ImPropertySet> AttachUnsplitBlock(const std::string& name, const packet_ptr_t& block, bool madeHere,
                                                  std::unique_ptr<ImPropertySet> properties, const CmTimeStamp& begin,
                                                  const CmTimeStamp& end)
{
    if (properties && properties->HasProperty(name))
        ThrowFromCreateMediaData(1118, kPropertyExists);
    const packet_ptr_t owned = madeHere ? block : OwnedPacket(block);
    const property_set_ptr_t clone(properties ? properties->Clone() : nullptr);
    std::unique_ptr<ImData> data =
        std::make_unique<CmMediaData_NEW>(owned, owned->GetPayload(), owned->GetPayloadSize(), clone, begin, end);
    auto property = std::make_unique<CmDataProperty>(data.get());
    data.release();
    auto wrapper = std::make_unique<CmPropertySetWrapper>(properties.get());
    properties.release();
    wrapper->SetProperty(name, property.release());
    return wrapper;
}
} // namespace

CmMediaDataFactory::CmMediaDataFactory() = default;

CmMediaDataFactory::~CmMediaDataFactory() = default;

bool CmMediaDataFactory::SplitVideoBlock(const NmGenericByteData::SmPacketBytes& bytes,
                                         const CmTimeStamp& referenceTime, bool single, packet_list_t& frames)
{
    frames.clear();
    uint32_t codec = 0;
    if (bytes.buffer == nullptr || !NmGenericByteData::IsBlockType(bytes.type) ||
        !NmGenericByteData::CmGenericVideoStreamDataPacket::ConvertBlockTypeToCodec(bytes.type, codec))
        return true;
    if (!m_blockConverter)
        m_blockConverter = std::make_unique<NmMediaProcessing::CmVideoBlockConverter>();
    NmMediaProcessing::CmVideoBlockConverter::packet_list_t converted;
    if (!m_blockConverter->Convert(bytes.buffer, bytes.size, referenceTime, converted, single, 0) || converted.empty())
        return false;
    frames.reserve(converted.size());
    for (const auto& frame : converted)
        frames.emplace_back(frame);
    return true;
}

ImData* CmMediaDataFactory::CreateMediaData(const packet_list_t& packets, const CmTimeStamp& referenceTime,
                                            property_list_t& subProperties, ImPropertySet* properties)
{
    CmItemProperties ownProperties(properties);
    CmPropertyListOwner sets(subProperties);
    return CreateFromPackets(packets, referenceTime, sets, ownProperties, nullptr);
}

ImData* CmMediaDataFactory::CreateFromPackets(std::span<const packet_ptr_t> packets, const CmTimeStamp& referenceTime,
                                              CmPropertyListOwner& sets, CmItemProperties& ownProperties,
                                              const SmMadePackets* made)
{
    if (packets.empty())
    {
        if (!sets.IsEmpty())
            ThrowFromCreateMediaData(922, kSubPropertiesForEmptyData);
        return CreateEmptyMediaDataVector(ownProperties);
    }
    if (!sets.IsEmpty() && sets.Size() != packets.size())
        ThrowFromCreateMediaData(934, kInvalidAmountOfProperties);

    packet_list_t frames;
    if (packets.size() == 1)
    {
        const packet_ptr_t& only = packets.front();
        if (!only)
        {
            if (sets.HoldsNoSet())
                return CreateEmptyMediaDataVector(ownProperties);
            ThrowFromCreateMediaData(949, kSubPropertiesForEmptyData);
        }
        // Each question to a packet takes its lock: what is known of the packets is not asked.
        if (made == nullptr && only->IsEmpty())
            return nullptr;
        if (!SplitVideoBlock(made != nullptr ? made->bytes.front() : only->GetPacketBytes(), referenceTime, false,
                             frames))
            return nullptr;
    }
    const bool split = !frames.empty();
    const bool owned = made != nullptr && !split;
    if (owned && packets.size() == 1)
        return CreateSingleElementVector(made->packets.front(), made->bytes.front(), sets, ownProperties);
    const std::span<const packet_ptr_t> input = split ? std::span<const packet_ptr_t>(frames) : packets;
    // The frames of a block share the block's one set: each after the first gets a copy.
    std::unique_ptr<ImPropertySet> cloneSource;
    if (split && !sets.IsEmpty() && sets.Peek(0) != nullptr)
        cloneSource.reset(sets.Peek(0)->Clone());

    // One packet, the common case, makes no list of elements.
    CmMediaDataVector_NEW::element_ptr_t single;
    std::vector<CmMediaDataVector_NEW::element_ptr_t> elements;
    if (input.size() > 1)
        elements.reserve(input.size());
    size_t nextSet = 0;
    EmMediaKind kind = EmMediaKind::None;
    CmTimeStamp lastBegin;
    for (size_t i = 0; i < input.size(); ++i)
    {
        if (!input[i])
            ThrowFromCreateMediaData(1007, kInvalidPointers);
        // An empty packet is no packet to the info below, which turns it down.
        SmMediaPacketInfo info;
        packet_ptr_t packet;
        if (owned)
        {
            packet = std::move(made->packets[i]);
            if (!GetByteDataPacketInfo(packet, made->bytes[i], false, i, info))
                return nullptr;
        }
        else
        {
            packet = OwnedPacket(input[i]);
            if (!GetByteDataPacketInfo(packet, false, i, info))
                return nullptr;
        }
        if (kind != EmMediaKind::None && info.kind != kind)
            return nullptr;
        property_set_ptr_t set;
        if (nextSet < sets.Size())
            set = sets.Take(nextSet++);
        else if (cloneSource)
            set = Share(std::unique_ptr<ImPropertySet>(cloneSource->Clone()));
        // Consumers expect rising times; a repeated or backward item is dropped with its set.
        if (info.end.GetTicks() < info.begin.GetTicks() || (i > 0 && info.begin.GetTicks() <= lastBegin.GetTicks()))
            continue;
        if (input.size() == 1)
            single = MakeElement(std::move(packet), info, std::move(set));
        else
            elements.push_back(MakeElement(std::move(packet), info, std::move(set)));
        kind = info.kind;
        lastBegin = info.begin;
    }
    if (!single && elements.empty())
        return nullptr;

    const CmTimeStamp begin(single ? single->GetBeginTimeStamp() : elements.front()->GetBeginTimeStamp());
    const CmTimeStamp end(single ? single->GetEndTimeStamp() : elements.back()->GetEndTimeStamp());
    property_set_ptr_t shared;
    if (split && !m_unsplitBlockPropertyName.empty() && !packets.front()->IsRawJPEG())
        shared = Share(AttachUnsplitBlock(m_unsplitBlockPropertyName, packets.front(), made != nullptr,
                                          ownProperties.Own(), begin, end));
    else
        shared = ownProperties.Share();
    if (single)
        return new CmMediaDataVector_NEW(std::move(shared), std::move(single), kind != EmMediaKind::Video, begin, end);
    return new CmMediaDataVector_NEW(std::move(shared), std::move(elements), {}, kind != EmMediaKind::Video, begin,
                                     end);
}

ImData* CmMediaDataFactory::CreateMediaData(const buffer_list_t& buffers, const CmTimeStamp& referenceTime, bool copy,
                                            property_list_t& subProperties, ImPropertySet* properties)
{
    CmItemProperties ownProperties(properties);
    CmPropertyListOwner sets(subProperties);
    return CreateFromBuffers(buffers, referenceTime, copy, sets, ownProperties);
}

ImData* CmMediaDataFactory::CreateMediaData(const buffer_list_t& buffers, const CmTimeStamp& referenceTime, bool copy,
                                            std::span<property_set_ptr_t> subProperties, property_set_ptr_t properties)
{
    CmItemProperties ownProperties(std::move(properties));
    CmPropertyListOwner sets(subProperties);
    return CreateFromBuffers(buffers, referenceTime, copy, sets, ownProperties);
}

ImData* CmMediaDataFactory::CreateMediaData(const buffer_list_t& buffers, const CmTimeStamp& referenceTime, bool copy,
                                            std::span<property_set_ptr_t> subProperties, size_t setRoom,
                                            const set_maker_t& makeSet)
{
    CmItemProperties ownProperties(setRoom, makeSet);
    CmPropertyListOwner sets(subProperties);
    return CreateFromBuffers(buffers, referenceTime, copy, sets, ownProperties);
}

ImData* CmMediaDataFactory::CreateFromBuffers(const buffer_list_t& buffers, const CmTimeStamp& referenceTime, bool copy,
                                              CmPropertyListOwner& sets, CmItemProperties& ownProperties)
{
    CmTakenBuffers taken;
    if (!copy)
    {
        for (const buffer_t& buffer : buffers)
            taken.Add(buffer.first);
    }
    if (buffers.empty())
    {
        if (!sets.IsEmpty())
            ThrowFromCreateMediaData(737, kSubPropertiesForEmptyData);
        return CreateEmptyMediaDataVector(ownProperties);
    }
    if (!sets.IsEmpty() && sets.Size() != buffers.size())
        ThrowFromCreateMediaData(753, kInvalidAmountOfProperties);
    if (buffers.size() == 1)
    {
        const auto [data, size] = buffers.front();
        if (data == nullptr && size == 0)
        {
            if (sets.HoldsNoSet())
                return CreateEmptyMediaDataVector(ownProperties);
            ThrowFromCreateMediaData(772, kSubPropertiesForEmptyData);
        }
        if (data == nullptr || size == 0)
            ThrowFromCreateMediaData(786, kInvalidPointers);
    }

    // One buffer, the common case, makes no list of packets.
    if (buffers.size() == 1)
    {
        NmGenericByteData::SmPacketBytes bytes;
        packet_ptr_t packet = PacketOverBuffer(buffers.front().first, buffers.front().second, copy,
                                               ElementRoom + VectorRoom + ownProperties.Room(), bytes);
        if (!packet)
            return nullptr;
        taken.ForgetAll();
        ownProperties.MakeBeside(packet);
        // A packet that is no block is the result's one element, as CreateFromPackets would make it.
        if (bytes.buffer == nullptr || !NmGenericByteData::IsBlockType(bytes.type))
            return CreateSingleElementVector(packet, bytes, sets, ownProperties);
        const SmMadePackets made{{&packet, 1}, {&bytes, 1}};
        return CreateFromPackets({&packet, 1}, referenceTime, sets, ownProperties, &made);
    }
    packet_list_t packets;
    std::vector<NmGenericByteData::SmPacketBytes> bytes(buffers.size());
    packets.reserve(buffers.size());
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const auto [data, size] = buffers[i];
        if (data == nullptr || size == 0)
            ThrowFromCreateMediaData(818, kInvalidPointers);
        packet_ptr_t packet = PacketOverBuffer(data, size, copy, ElementRoom, bytes[i]);
        if (!packet)
            return nullptr;
        packets.push_back(std::move(packet));
        if (!copy)
            taken.Forget(i);
    }
    const SmMadePackets made{packets, bytes};
    return CreateFromPackets(packets, referenceTime, sets, ownProperties, &made);
}

ImData* CmMediaDataFactory::CreateMediaData(const std::vector<media_data_byte_buffer_ptr_t>& buffers,
                                            const CmTimeStamp& referenceTime, property_list_t& subProperties,
                                            ImPropertySet* properties)
{
    CmItemProperties ownProperties(properties);
    CmPropertyListOwner sets(subProperties);
    if (buffers.size() == 1 && !buffers.front())
    {
        if (sets.HoldsNoSet())
            return CreateEmptyMediaDataVector(ownProperties);
        ThrowFromCreateMediaData(635, kSubPropertiesForEmptyData);
    }
    CmTakenBuffers taken;
    buffer_list_t list;
    list.reserve(buffers.size());
    for (const media_data_byte_buffer_ptr_t& buffer : buffers)
    {
        if (!buffer)
            ThrowFromCreateMediaData(651, kInvalidPointers);
        const uint64_t size = buffer->GetSize();
        uint8_t* data = buffer->Detach();
        taken.Add(data);
        list.emplace_back(data, size);
    }
    // From here the buffer-list form owns the bytes, whatever way it leaves.
    taken.ForgetAll();
    return CreateFromBuffers(list, referenceTime, false, sets, ownProperties);
}

ImData* CmMediaDataFactory::CreateSingleMediaData(uint8_t* data, uint64_t size, const CmTimeStamp& referenceTime,
                                                  bool copy, ImPropertySet* properties)
{
    std::unique_ptr<ImPropertySet> ownProperties(properties);
    CmTakenBuffers taken;
    if (!copy)
        taken.Add(data);
    if (data == nullptr && size == 0)
        return CreateEmptyMediaData(std::move(ownProperties));
    if (data == nullptr || size == 0)
        ThrowMediaDataFactoryError(NmMediaDataFactoryOperation::CreateSingleMediaData, 1443, kInvalidData);
    NmGenericByteData::SmPacketBytes bytes;
    packet_ptr_t packet = PacketOverBuffer(data, size, copy, 0, bytes);
    if (!packet)
        return nullptr;
    taken.ForgetAll();
    return CreateFromOwnedPacket(std::move(packet), bytes, referenceTime, std::move(ownProperties));
}

ImData* CmMediaDataFactory::CreateSingleMediaData(const packet_ptr_t& packet, const CmTimeStamp& referenceTime,
                                                  ImPropertySet* properties)
{
    std::unique_ptr<ImPropertySet> ownProperties(properties);
    if (!packet)
        return CreateEmptyMediaData(std::move(ownProperties));
    if (packet->IsEmpty())
        return nullptr;
    packet_ptr_t item = OwnedPacket(packet);
    const NmGenericByteData::SmPacketBytes bytes = item->GetPacketBytes();
    return CreateFromOwnedPacket(std::move(item), bytes, referenceTime, std::move(ownProperties));
}

ImData* CmMediaDataFactory::CreateFromOwnedPacket(packet_ptr_t packet, const NmGenericByteData::SmPacketBytes& bytes,
                                                  const CmTimeStamp& referenceTime,
                                                  std::unique_ptr<ImPropertySet> properties)
{
    packet_list_t frames;
    if (!SplitVideoBlock(bytes, referenceTime, true, frames))
        return nullptr;
    SmMediaPacketInfo info;
    if (!frames.empty())
    {
        packet = frames.front();
        if (!GetByteDataPacketInfo(packet, true, 0, info))
            return nullptr;
    }
    else if (!GetByteDataPacketInfo(packet, bytes, true, 0, info))
        return nullptr;
    return MakeMediaData(packet, info, std::move(properties)).release();
}

ImData* CmMediaDataFactory::CreateSingleMediaData(const media_data_byte_buffer_ptr_t& buffer,
                                                  const CmTimeStamp& referenceTime, ImPropertySet* properties)
{
    std::unique_ptr<ImPropertySet> ownProperties(properties);
    if (!buffer || buffer->IsEmpty())
        return CreateEmptyMediaData(std::move(ownProperties));
    const uint64_t size = buffer->GetSize();
    // A raw JPEG with room for a frame header before it becomes its frame packet where it lies.
    if (buffer->GetHeadroom() == NmGenericByteData::kVideoStreamHeaderLength &&
        CmGenericByteData::IsRawJPEGBuffer(buffer->GetBuffer(), size))
    {
        std::unique_ptr<uint8_t[]> block(buffer->DetachBlock());
        if (!m_blockConverter)
            m_blockConverter = std::make_unique<NmMediaProcessing::CmVideoBlockConverter>();
        NmMediaProcessing::CmVideoBlockConverter::packet_list_t converted;
        if (!m_blockConverter->ConvertInPlace(block, size, referenceTime, converted, true, 0) || converted.empty())
            return nullptr;
        packet_ptr_t frame(converted.front());
        SmMediaPacketInfo info;
        if (!GetByteDataPacketInfo(frame, true, 0, info))
            return nullptr;
        return MakeMediaData(frame, info, std::move(ownProperties)).release();
    }
    return CreateSingleMediaData(buffer->Detach(), size, referenceTime, false, ownProperties.release());
}
} // namespace NmToolkit
