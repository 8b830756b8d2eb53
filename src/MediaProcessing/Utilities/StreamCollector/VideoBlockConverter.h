#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
class CmVideoBlockConverterImpl;

// Cuts one video buffer (a video block, a video stream packet or a multi packet) into video
// stream packets, one per frame, with the codec's sequence splitter.
class CmVideoBlockConverter
{
public:
    using packet_ptr_t = NmCountedPtr::CmCountedPtrTSFast<NmGenericByteData::CmGenericVideoStreamDataPacket>;
    using packet_list_t = std::vector<packet_ptr_t>;

    CmVideoBlockConverter();
    CmVideoBlockConverter(const CmVideoBlockConverter&) = delete;
    CmVideoBlockConverter& operator=(const CmVideoBlockConverter&) = delete;
    virtual ~CmVideoBlockConverter();

    // Replaces `output` by the frame packets; false when the data hold no video it can cut.
    // Throws for a missing buffer, an unknown codec or a codec without splitter; `output` is
    // empty when an exception leaves.
    bool Convert(const uint8_t* data, uint64_t length, const NmTimeStamp::CmTimeStamp& defaultTime,
                 packet_list_t& output, bool keyFrameOnly, uint16_t startSequenceNumber);
    // Convert of the `length` bytes that begin kVideoStreamHeaderLength into `block` (from
    // new uint8_t[]). A single image that is all of them (a raw JPEG) becomes its frame packet in
    // that block, its header written into the room before the bytes, and the block is taken
    // over (`block` is then null); otherwise the bytes are copied as by Convert.
    bool ConvertInPlace(std::unique_ptr<uint8_t[]>& block, uint64_t length, const NmTimeStamp::CmTimeStamp& defaultTime,
                        packet_list_t& output, bool keyFrameOnly, uint16_t startSequenceNumber);

private:
    std::unique_ptr<CmVideoBlockConverterImpl> m_impl;
};
} // namespace NmMediaProcessing
