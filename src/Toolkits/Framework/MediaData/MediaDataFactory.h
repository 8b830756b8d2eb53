#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/DataItems/MediaDataByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace NmMediaProcessing
{
class CmVideoBlockConverter;
}

namespace NmToolkit
{
class CmItemProperties;
class CmPropertyListOwner;

// Turns generic byte data packets and their property sets into media data: one CmMediaData_NEW
// per packet, gathered into a CmMediaDataVector_NEW where an input may hold several. Video
// blocks are cut into frames; only packets of one kind (video, audio, metadata) with rising
// begin times are kept.
//
// From the moment an operation is entered the factory owns `properties`, every set of
// `subProperties` (each entry is set to null) and, when it does not copy, every buffer (from
// new uint8_t[]); whatever does not reach the result is freed on every way out, exceptions
// included. Results belong to the caller; null means no usable packet.
class CmMediaDataFactory
{
public:
    using buffer_t = std::pair<uint8_t*, uint64_t>;
    using buffer_list_t = std::vector<buffer_t>;
    using packet_ptr_t = NmCountedPtr::CmCountedPtrTSFast<NmGenericByteData::CmGenericByteData>;
    using packet_list_t = std::vector<packet_ptr_t>;
    using property_list_t = std::vector<ImPropertySet*>;
    using property_set_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImPropertySet>;
    // Makes the set of a whole result when it is needed, given the result's packet to build it
    // beside (property_set_ptr_t::MakeBeside) or a null packet.
    using set_maker_t = std::function<property_set_ptr_t(const packet_ptr_t&)>;

    CmMediaDataFactory();
    CmMediaDataFactory(const CmMediaDataFactory&) = delete;
    CmMediaDataFactory& operator=(const CmMediaDataFactory&) = delete;
    virtual ~CmMediaDataFactory();

    ImData* CreateMediaData(const buffer_list_t& buffers, const NmTimeStamp::CmTimeStamp& referenceTime, bool copy,
                            property_list_t& subProperties, ImPropertySet* properties);
    // As above with sets that are counted already (made with property_set_ptr_t::Make, set and
    // count in one allocation): the result shares them instead of counting them anew. Every entry
    // of `subProperties` is left null, as every plain entry above.
    ImData* CreateMediaData(const buffer_list_t& buffers, const NmTimeStamp::CmTimeStamp& referenceTime, bool copy,
                            std::span<property_set_ptr_t> subProperties, property_set_ptr_t properties);
    // As above with the result's set made by `makeSet` when it is needed: at most once, always
    // for a result, and for a single copied buffer beside its packet, whose allocation keeps
    // `setRoom` bytes for it (property_set_ptr_t::RoomFor).
    ImData* CreateMediaData(const buffer_list_t& buffers, const NmTimeStamp::CmTimeStamp& referenceTime, bool copy,
                            std::span<property_set_ptr_t> subProperties, size_t setRoom, const set_maker_t& makeSet);
    ImData* CreateMediaData(const packet_list_t& packets, const NmTimeStamp::CmTimeStamp& referenceTime,
                            property_list_t& subProperties, ImPropertySet* properties);
    // The buffers' bytes are taken over; the buffer objects are left empty.
    ImData* CreateMediaData(const std::vector<media_data_byte_buffer_ptr_t>& buffers,
                            const NmTimeStamp::CmTimeStamp& referenceTime, property_list_t& subProperties,
                            ImPropertySet* properties);

    ImData* CreateSingleMediaData(uint8_t* data, uint64_t size, const NmTimeStamp::CmTimeStamp& referenceTime,
                                  bool copy, ImPropertySet* properties);
    ImData* CreateSingleMediaData(const packet_ptr_t& packet, const NmTimeStamp::CmTimeStamp& referenceTime,
                                  ImPropertySet* properties);
    ImData* CreateSingleMediaData(const media_data_byte_buffer_ptr_t& buffer,
                                  const NmTimeStamp::CmTimeStamp& referenceTime, ImPropertySet* properties);

    // The name under which a split block's unsplit form is attached to the result; empty: none.
    void SetUnsplitBlockPropertyName(const std::string& name) { m_unsplitBlockPropertyName = name; }

private:
    // Packets the factory made from a caller's buffers: each keeps its bytes as long as it lives,
    // none is empty, their bytes were read once (one entry each), and they may be moved into the
    // result.
    struct SmMadePackets
    {
        std::span<packet_ptr_t> packets;
        std::span<const NmGenericByteData::SmPacketBytes> bytes;
    };

    ImData* CreateFromBuffers(const buffer_list_t& buffers, const NmTimeStamp::CmTimeStamp& referenceTime, bool copy,
                              CmPropertyListOwner& sets, CmItemProperties& properties);
    // `made`: null, or the same packets as made here.
    ImData* CreateFromPackets(std::span<const packet_ptr_t> packets, const NmTimeStamp::CmTimeStamp& referenceTime,
                              CmPropertyListOwner& sets, CmItemProperties& properties, const SmMadePackets* made);
    // The single media data of a packet that keeps its bytes as long as it lives, whose bytes are
    // `bytes`: its first frame when it is a video block.
    ImData* CreateFromOwnedPacket(packet_ptr_t packet, const NmGenericByteData::SmPacketBytes& bytes,
                                  const NmTimeStamp::CmTimeStamp& referenceTime,
                                  std::unique_ptr<ImPropertySet> properties);
    // Replaces `frames` by the frame packets of a video block, whose bytes are `bytes`; leaves it
    // empty for a packet that is no block. False when a block gives no frame.
    bool SplitVideoBlock(const NmGenericByteData::SmPacketBytes& bytes, const NmTimeStamp::CmTimeStamp& referenceTime,
                         bool single, packet_list_t& frames);

    std::unique_ptr<NmMediaProcessing::CmVideoBlockConverter> m_blockConverter;
    std::string m_unsplitBlockPropertyName;
};
} // namespace NmToolkit
