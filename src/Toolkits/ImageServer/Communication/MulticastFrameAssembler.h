#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/ImageServer/Communication/FragmentedBufferFrame.h"
#include "Toolkits/ImageServer/Communication/PrivacyMaskState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace NmImageServer
{
class CmImageServerConnection;

// Puts the RTP packets of a multicast stream together into images and live-status packages and
// hands them to the connection, in RTP sequence order. A packet is
//     byte 0: CSRC count (low 4 bits); byte 1: marker (high bit) and payload type;
//     bytes 2-3: sequence number; 4-7: time stamp (not used); 8-11: SSRC; then 4 bytes per
//     CSRC, then the payload (to the end: padding and extensions are not taken off).
// Payload type 110 is an image without privacy mask, 112 one with the mask in force, 111 a
// live-status package; the marker ends an image or package. The first SSRC seen is accepted
// unless a stream id was given; packets of another SSRC, and images whose type is not the
// accepted one or does not match the mask, are dropped with notice (0, 255).
//
// Protocol faults raise CmMulticastReaderThreadError; the owner then calls Recover and
// Synchronise on the next frame boundary. Belongs to one thread.
class CmMulticastFrameAssembler
{
public:
    CmMulticastFrameAssembler(CmImageServerConnection* connection, uint32_t streamId, bool streamIdGiven);

    // The privacy mask of the stream, from the connection's mask text; false when the text is
    // refused.
    bool StartPrivacyMask(const std::string& text, int32_t privacyMaskVersion);
    // Reception goes on after a packet with this sequence number that ended a frame.
    void Synchronise(uint16_t sequenceNumber);
    // One datagram. Packets of 12 bytes or less, or too short for their CSRC list, are ignored.
    void ProcessPacket(const uint8_t* packet, uint64_t size);
    // Drops both frames in progress and reports the smoothed quality.
    void Recover();
    uint64_t GetFramesDelivered() const { return m_framesDelivered; }

    // The extended (32-bit) number of a 16-bit sequence number: numbers up to 2999 ahead of the
    // newest are new, up to 100 behind are late; others are code 2.
    uint32_t calculate_large_sequence_number(uint16_t sequenceNumber);

private:
    void DeliverImage(uint32_t sequenceNumber);

    CmImageServerConnection* m_connection;
    uint32_t m_streamId;
    bool m_streamIdGiven;
    uint16_t m_lastSequenceNumber = 0;
    uint16_t m_sequenceCycles = 0;
    std::optional<uint8_t> m_acceptedPayloadType;
    std::unique_ptr<CmPrivacyMaskState> m_privacyMask;
    bool m_maskActive = false;
    CmFragmentFreeList m_freeList;
    fragmented_buffer_frame m_image;
    fragmented_buffer_frame m_package;
    uint32_t m_quality = 100;
    uint64_t m_framesDelivered = 1;
    NmTimeStamp::CmTimeStamp m_lastFrameTime = NmTimeStamp::CmTimeStamp::FromTicks(0);
};
} // namespace NmImageServer
