/*
 * Turns any packet that can hold video into one flat record. The constructor picks the source by
 * packet kind, and FillFromBlock or FillFromStreamPacket copies the description and sets the
 * payload only once its checks have passed or been waived as lenient. GetTimeStampForImage later
 * goes back to the buffer for images after the first, so the bytes must still be there.
 */
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmGenericByteData
{
CmRawVideoByteDataAccess::CmRawVideoByteDataAccess(const CmGenericByteData& packet, bool lenient,
                                                   const NmTimeStamp::CmTimeStamp* defaultTime)
    : m_buffer(packet.GetBuffer())
    , m_bufferSize(packet.GetSize())
    , m_lenient(lenient)
{
    // Only a packet that is itself a video stream packet gives a number; one found inside a multi
    // packet leaves -1.
    if (packet.IsSinglePacket() && packet.GetType() == kVideoStreamPacketType)
        m_sequenceNumber = CmGenericVideoStreamDataPacket(m_buffer, m_bufferSize).GetSequenceNumber();

    if (packet.IsRawJPEG())
    {
        m_codec = 1;
        if (defaultTime != nullptr)
            m_timeStamp = *defaultTime;
        else
            m_timeStamp.SetCurrentTime();
        m_imageCount = 1;
        m_keyFrame = true;
        m_payload = m_buffer;
        m_payloadSize = m_bufferSize;
    }
    else if (packet.IsBlock())
        FillFromBlock();
    else if (packet.IsMultiPacket())
    {
        const uint8_t* single = nullptr;
        uint64_t singleSize = 0;
        // When no video packet is found, m_payload stays null and the other fields keep their
        // defaults.
        if (CmGenericByteDataMultiPacket(m_buffer, m_bufferSize).FindVideoStreamPacket(single, singleSize))
            FillFromStreamPacket(single, singleSize);
    }
    else if (packet.IsSinglePacket())
        FillFromStreamPacket(m_buffer, m_bufferSize);
}

void CmRawVideoByteDataAccess::FillFromBlock()
{
    const CmGenericVideoByteDataBlock block(m_buffer, m_bufferSize);
    if (!block.HasBlockType())
        return;
    // Each check ends a strict parse when it fails.
    if (!CmGenericVideoStreamDataPacket::ConvertBlockTypeToCodec(block.GetType(), m_codec) && !m_lenient)
        return;
    if (!block.HasValidTimes() && !m_lenient)
        return;
    if (!block.GetTimeStampForImage(0, m_timeStamp) && !m_lenient)
        return;
    // Fields are written as the checks go along, so a strict record that stops later may hold a
    // count and a codec. Only m_payload tells whether it is usable.
    m_imageCount = block.GetImageCount();
    m_keyFrame = true;
    if (m_imageCount == 0 && !m_lenient)
        return;
    if (!block.GetInterlacing(m_interlaced, m_fieldOrder, m_interlacingMode) && !m_lenient)
        return;
    if (!block.GetOrientationCode(m_orientationCode) && !m_lenient)
        return;
    // Set last, after every check that can end a strict parse.
    m_payload = block.GetPayload();
    m_payloadSize = block.GetPayloadSize();
}

void CmRawVideoByteDataAccess::FillFromStreamPacket(const uint8_t* data, uint64_t size)
{
    const CmGenericVideoStreamDataPacket frame(data, size);
    if (!frame.IsVideoStreamPacket())
        return;
    const bool keyFrame = frame.IsKeyFrame();
    const uint32_t codec = frame.GetCodec();
    // A JPEG or JPEG 2000 frame (codec 1 or 8) without the key frame flag contradicts itself; a
    // lenient record accepts it and keeps the flag as stored.
    if (!keyFrame && CmGenericVideoStreamDataPacket::IsIntraOnlyCodec(codec) && !m_lenient)
        return;
    if (!frame.GetInterlacing(m_interlaced, m_fieldOrder, m_interlacingMode) && !m_lenient)
        return;
    if (!frame.GetOrientationCode(m_orientationCode) && !m_lenient)
        return;
    m_payload = frame.GetPayload();
    m_payloadSize = frame.GetPayloadSize();
    m_codec = codec;
    // Throws the time error when the field is too large for a stamp, so construction itself can
    // fail, lenient or not.
    m_timeStamp = frame.GetFrameTime();
    m_imageCount = 1;
    m_keyFrame = keyFrame;
}

bool CmRawVideoByteDataAccess::GetTimeStampForImage(uint64_t index, NmTimeStamp::CmTimeStamp& time) const
{
    if (index >= m_imageCount)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid image index", 2);
    if (index == 0)
    {
        // Bare images and stream packets have a count of 1 and are always answered here; only
        // blocks can get past this branch.
        time = m_timeStamp;
        return true;
    }
    return CmGenericVideoByteDataBlock(m_buffer, m_bufferSize).GetTimeStampForImage(index, time);
}
} // namespace NmGenericByteData
