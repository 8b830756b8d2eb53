/*
 * Rebuilds images and live-status texts from RTP packets. ProcessPacket widens the sequence
 * number, filters by SSRC and payload type, and puts the payload into one of two frames; a packet
 * with the marker completes its frame and passes the result to the connection. Both frames draw on
 * one free list and one run of sequence numbers, so a delivery moves the base of both.
 * StartPrivacyMask, where used, and Synchronise come before the first packet, and after an
 * exception Recover and then Synchronise make the object ready again.
 */
#include "Toolkits/ImageServer/Communication/MulticastFrameAssembler.h"

#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/MulticastReaderThreadError.h"

namespace NmImageServer
{
namespace
{
constexpr uint8_t ImageType = 110;
constexpr uint8_t PackageType = 111;
constexpr uint8_t MaskedImageType = 112;
constexpr uint64_t HeaderSize = 12;

uint32_t BigEndian32(const uint8_t* bytes)
{
    // The bytes are widened before the shift, so a first byte of 0x80 or more does not run into
    // the sign bit of an int.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}
} // namespace

CmMulticastFrameAssembler::CmMulticastFrameAssembler(CmImageServerConnection* connection, uint32_t streamId,
                                                     bool streamIdGiven)
    : m_connection(connection)
    , m_streamId(streamIdGiven ? streamId : 0)
    , m_streamIdGiven(streamIdGiven)
{
}

bool CmMulticastFrameAssembler::StartPrivacyMask(const std::string& text, int32_t privacyMaskVersion)
{
    // Built apart and moved in only on success, so a refused text leaves the members as they were.
    auto state = std::make_unique<CmPrivacyMaskState>();
    state->Clear(NmTimeStamp::CmTimeStamp::FromTicks(0));
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    if (!CmCommandResponseParser::ApplyPrivacyMaskHeader(text, *state, now, privacyMaskVersion))
        return false;
    m_maskActive = !state->IsEmpty();
    m_privacyMask = std::move(state);
    return true;
}

void CmMulticastFrameAssembler::Synchronise(uint16_t sequenceNumber)
{
    // Set first, so that the distance below is 0 and the number maps to itself. After 65535 the
    // base is 65536, which is what the next number, 0, extends to once its wrap is counted.
    m_lastSequenceNumber = sequenceNumber;
    m_sequenceCycles = 0;
    const uint32_t base = calculate_large_sequence_number(sequenceNumber) + 1;
    m_image.SetBase(base);
    m_package.SetBase(base);
}

uint32_t CmMulticastFrameAssembler::calculate_large_sequence_number(uint16_t sequenceNumber)
{
    // The subtraction is modulo 65536, so a wrap still gives a small distance: from 65534 to 3 it
    // is 5. The smaller number then counts as a wrap, giving 65536 + 3.
    const uint16_t distance = static_cast<uint16_t>(sequenceNumber - m_lastSequenceNumber);
    if (distance < 3000)
    {
        if (sequenceNumber < m_lastSequenceNumber)
            ++m_sequenceCycles;
        m_lastSequenceNumber = sequenceNumber;
        return uint32_t{m_sequenceCycles} * 65536 + sequenceNumber;
    }
    // 65436 is 65536 - 100. A late packet leaves the newest number alone; if it lies before the
    // wrap, one cycle is taken off: newest 2 in cycle 1 and number 65535 give 131071 - 65536 =
    // 65535.
    if (distance >= 65436)
    {
        const uint32_t extended = uint32_t{m_sequenceCycles} * 65536 + sequenceNumber;
        return sequenceNumber > m_lastSequenceNumber ? extended - 65536 : extended;
    }
    throw CmMulticastReaderThreadError(QM_LOCATION, "Multicast RTP sequence number out of reach.",
                                       CmMulticastReaderThreadErrorCode::ProtocolBroken);
}

void CmMulticastFrameAssembler::ProcessPacket(const uint8_t* packet, uint64_t size)
{
    // Bytes 0 to 11 are read below without further checks.
    if (size <= HeaderSize)
        return;
    // A CSRC list longer than the datagram would put the payload behind its end.
    const uint64_t payloadStart = HeaderSize + 4 * uint64_t{packet[0] & 0x0Fu};
    // Equality passes, so a packet may have an empty payload and still end a frame by its marker.
    if (size < payloadStart)
        return;
    const bool marker = (packet[1] & 0x80) != 0;
    const uint16_t sequence = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
    const uint32_t extended = calculate_large_sequence_number(sequence);
    const uint32_t ssrc = BigEndian32(packet + 8);
    if (!m_streamIdGiven)
    {
        m_streamId = ssrc;
        m_streamIdGiven = true;
    }
    if (ssrc != m_streamId)
    {
        m_connection->HandleMulticastNotice(0, 255);
        return;
    }
    const uint8_t type = packet[1] & 0x7F;
    const uint8_t* payload = packet + payloadStart;
    const uint64_t length = size - payloadStart;
    if (type == PackageType)
    {
        m_package.InsertFrameFragment(extended, payload, length, m_freeList);
        if (!marker)
            return;
        std::string text;
        m_package.AssembleFrame(text, m_freeList);
        auto response = std::make_unique<CmLiveStatusInfoResponse>(0, std::move(text));
        // Images and packages share the numbering, so the image frame must also skip the numbers
        // this package used.
        m_image.SetBase(extended + 1);
        m_package.SetBase(extended + 1);
        m_connection->HandleLiveStatus(std::move(response));
        ++m_framesDelivered;
        return;
    }
    if (type != ImageType && type != MaskedImageType)
        throw CmMulticastReaderThreadError(QM_LOCATION, "Unknown multicast RTP payload type.",
                                           CmMulticastReaderThreadErrorCode::ProtocolBroken);
    // The first image type seen holds for the life of the assembler; Recover and Synchronise do
    // not reset it.
    if (!m_acceptedPayloadType)
        m_acceptedPayloadType = type;
    if (type != *m_acceptedPayloadType || (type == MaskedImageType) != m_maskActive)
    {
        m_connection->HandleMulticastNotice(0, 255);
        return;
    }
    m_image.InsertFrameFragment(extended, payload, length, m_freeList);
    if (marker)
        DeliverImage(extended);
}

void CmMulticastFrameAssembler::DeliverImage(uint32_t sequenceNumber)
{
    const uint64_t total = m_image.GetCompleteFrameSize();
    NmTimeStamp::CmTimeStamp frameTime;
    // With the last image at 5000 ms, a clock reading of 5000 or, after being set back, 4000 gives
    // 5001.
    frameTime.SetCurrentTime();
    // Images of one millisecond still get times of their own, in order.
    if (frameTime.GetMilliseconds() <= m_lastFrameTime.GetMilliseconds())
        frameTime = m_lastFrameTime + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 1);
    m_lastFrameTime = frameTime;
    auto response = std::make_unique<CmMediaResponse>(0, 0, frameTime.GetMilliseconds(), 0, 0.0, std::string(),
                                                      std::string(), m_privacyMask.get());
    // An image whose fragments were all empty is still delivered, without packets, and its
    // fragments return to the free list.
    if (total == 0)
        m_image.ReleaseFragments(m_freeList);
    else
        response->packets.push_back(m_image.AssemblePacket(m_freeList));
    m_image.SetBase(sequenceNumber + 1);
    m_package.SetBase(sequenceNumber + 1);
    m_connection->HandleMediaResponse(std::move(response));
    ++m_framesDelivered;
}

void CmMulticastFrameAssembler::Recover()
{
    m_image.ReleaseFragments(m_freeList);
    m_package.ReleaseFragments(m_freeList);
    // Three parts old quality to one part new, the new being 100 - 100 / frames. From 100, a fault
    // at a count of 5 gives (300 + 100 - 20) / 4 = 95, and one at a count of 1 gives 75.
    m_quality = (3 * m_quality + 100 - static_cast<uint32_t>(100 / m_framesDelivered)) / 4;
    m_connection->HandleMulticastNotice(static_cast<uint16_t>(m_quality), 100 - m_quality);
    // Back to 1, not 0, because the count is the divisor above.
    m_framesDelivered = 1;
}
} // namespace NmImageServer
