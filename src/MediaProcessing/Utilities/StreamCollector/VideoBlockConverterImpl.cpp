/*
 * Parses a video buffer and turns it into stream packets along one of two paths. A buffer with a
 * single image becomes one packet, keeping the key flag, sequence number and sequence start of a
 * packet it already came in. Other buffers go through a sequence splitter, which is kept between
 * calls and replaced when the codec changes; its results are checked for order and bounds, and two
 * fields of one picture are joined. Data that cannot be cut give false with an empty output, while
 * bad arguments and refused codecs throw.
 */
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterImpl.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterFactories.h"
#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"
#include "MediaProcessing/Video/VideoFactory/VideoFactoryByCodec.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <algorithm>
#include <new>

namespace NmMediaProcessing
{
using NmGenericByteData::CmGenericVideoStreamDataPacket;
using NmGenericByteData::CmRawVideoByteDataAccess;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr uint32_t kFramePicture = 2;
constexpr uint32_t kTopField = 3;
constexpr uint32_t kBottomField = 4;
// The field mode of data coded as separate fields.
constexpr uint32_t kFieldPairs = 2;
// Past this many frames a sequence number would come round again.
constexpr uint64_t kMostPackets = 65'536;
// A splitter that keeps finding nothing while saying more follows would never end the loop.
constexpr uint64_t kMostEmptyResults = 65'536;

bool IsField(uint32_t type)
{
    return type == kTopField || type == kBottomField;
}
// One range test covers all three types because their values 2, 3 and 4 are adjacent; renumbering
// them would break it.
bool IsFrameOrField(uint32_t type)
{
    return type >= kFramePicture && type <= kBottomField;
}

// The result's bytes lie inside the payload.
bool EndsInside(const SmVideoSequenceSplitResult& result, uint64_t size)
{
    // Subtracting instead of adding offset and length avoids overflow, and the first test keeps
    // the subtraction from wrapping. With a size of 100, offset 90 and length 20 fail because 20
    // exceeds the 10 bytes left.
    return result.m_offset <= size && result.m_length <= size - result.m_offset;
}

// The frame packet a single-image buffer came in, if any.
bool FindOwnPacket(const CmRawVideoByteDataAccess& parsed, const uint8_t*& data, uint64_t& size)
{
    // A single packet is its own answer; in a multi packet the stream packet is searched for
    // inside. Anything else, such as a raw JPEG, gives false, and the caller keeps its defaults.
    const NmGenericByteData::CmGenericByteData packet(parsed.m_buffer, parsed.m_bufferSize);
    if (packet.IsSinglePacket())
    {
        data = parsed.m_buffer;
        size = parsed.m_bufferSize;
        return true;
    }
    return packet.IsMultiPacket() &&
           NmGenericByteData::CmGenericByteDataMultiPacket(parsed.m_buffer, parsed.m_bufferSize)
               .FindVideoStreamPacket(data, size);
}
} // namespace

CmVideoBlockConverterImpl::~CmVideoBlockConverterImpl() = default;

std::unique_ptr<ImVideoFactory> CmVideoBlockConverterImpl::CreateVideoFactory(uint32_t codec)
{
    if (auto injected = CmVideoBlockConverterFactories::CreateInjectedVideoFactory(codec))
        return injected;
    return CmVideoFactory::CreateFromCodec(codec);
}

bool CmVideoBlockConverterImpl::ConvertVideoData(const uint8_t* data, uint64_t length, const CmTimeStamp& defaultTime,
                                                 packet_list_t& output, bool keyFrameOnly, uint16_t startSequenceNumber,
                                                 std::unique_ptr<uint8_t[]>* block)
{
    output.clear();
    if (data == nullptr || length == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid video data pointer and/or length", 2);

    const NmGenericByteData::CmGenericByteData wrapped(data, length);
    const CmRawVideoByteDataAccess parsed(wrapped, false, &defaultTime);
    if (parsed.m_payload == nullptr || parsed.m_payloadSize == 0 || parsed.m_codec == 0)
        return false;
    const uint32_t codec = GetConvertedCodec(parsed.m_codec);

    if (parsed.m_imageCount == 1)
    {
        if (m_codec != 0 && m_codec != codec)
            ForgetSplitter();
        // A frame that is the whole buffer (a raw JPEG) needs only its header in front.
        const bool inPlace = block != nullptr && parsed.m_payload == data && parsed.m_payloadSize == length;
        packet_ptr_t packet =
            inPlace ? AdoptByteData(*block, length) : CreateByteData(parsed.m_payload, parsed.m_payloadSize);
        // A frame packet keeps its own key flag and sequence: rewriting a dependent frame as the
        // start of a sequence would make it look decodable by itself.
        bool keyFrame = true;
        CmTimeStamp sequenceBegin = parsed.m_timeStamp;
        uint16_t sequenceNumber = startSequenceNumber;
        const uint8_t* own = nullptr;
        uint64_t ownSize = 0;
        // For a buffer that is no packet the defaults above stand: a key frame that begins its own
        // sequence with the caller's start number.
        if (FindOwnPacket(parsed, own, ownSize))
        {
            const CmGenericVideoStreamDataPacket frame(own, ownSize);
            keyFrame = parsed.m_keyFrame;
            sequenceBegin = frame.GetSequenceBeginTime();
            sequenceNumber = frame.GetSequenceNumber();
        }
        UpdateByteDataHeader(codec, parsed.m_timeStamp, sequenceBegin, keyFrame, sequenceNumber,
                             parsed.m_orientationCode, parsed.m_interlaced, parsed.m_fieldOrder,
                             parsed.m_interlacingMode, *packet);
        output.push_back(std::move(packet));
        return true;
    }

    UpdateSplitter(codec);
    if (!m_splitter)
        return false;
    if (!SplitFrames(parsed, keyFrameOnly, startSequenceNumber, output))
    {
        output.clear();
        return false;
    }
    return true;
}

CmVideoBlockConverterImpl::packet_ptr_t CmVideoBlockConverterImpl::CreateByteData(const uint8_t* data, uint64_t length)
{
    try
    {
        packet_ptr_t packet(new CmGenericVideoStreamDataPacket(true));
        // A refused allocation is turned into bad_alloc so that it and a throwing new reach the
        // one handler below, which reports both as CmMediaProcessingError.
        if (!packet->Allocate(length))
            throw std::bad_alloc();
        if (!packet->SetType(NmGenericByteData::kVideoStreamPacketType) || !packet->SetPayload(data, length))
            throw CmMediaProcessingError(QM_LOCATION, "Unable to create video stream data packet!");
        return packet;
    }
    catch (const std::bad_alloc&)
    {
        throw CmMediaProcessingError(QM_LOCATION, "Unable to create video stream data packet!");
    }
}

CmVideoBlockConverterImpl::packet_ptr_t CmVideoBlockConverterImpl::AdoptByteData(std::unique_ptr<uint8_t[]>& block,
                                                                                 uint64_t length)
{
    packet_ptr_t packet(new CmGenericVideoStreamDataPacket(true));
    if (!packet->Adopt(block.get(), length))
        throw CmMediaProcessingError(QM_LOCATION, "Unable to create video stream data packet!");
    // The block keeps the memory until Adopt has succeeded, so a refusal leaves it with the
    // caller. Releasing it now prevents a second delete and leaves the caller's pointer null.
    block.release();
    if (!packet->SetType(NmGenericByteData::kVideoStreamPacketType))
        throw CmMediaProcessingError(QM_LOCATION, "Unable to create video stream data packet!");
    return packet;
}

void CmVideoBlockConverterImpl::UpdateByteDataHeader(uint32_t codec, const CmTimeStamp& frameTime,
                                                     const CmTimeStamp& sequenceBeginTime, bool keyFrame,
                                                     uint16_t sequenceNumber, uint32_t orientationCode, bool interlaced,
                                                     bool fieldOrder, uint32_t fieldMode,
                                                     CmGenericVideoStreamDataPacket& packet)
{
    // The chain stops at the first setter that fails, and that throws. Field order and mode count
    // only for interlaced data: a progressive buffer with field order true and mode 2 is written
    // as false and 0.
    if (!packet.SetCodec(codec) || !packet.SetSequenceNumber(sequenceNumber) || !packet.SetKeyFrame(keyFrame) ||
        !packet.SetSequenceBeginTime(sequenceBeginTime) || !packet.SetFrameTime(frameTime) ||
        !packet.SetInterlacing(interlaced, interlaced && fieldOrder, interlaced ? fieldMode : 0) ||
        !packet.SetOrientationCode(orientationCode))
        throw CmMediaProcessingError(QM_LOCATION, "Unable to fill header of video stream data packet!");
}

uint32_t CmVideoBlockConverterImpl::GetConvertedCodec(uint32_t codec)
{
    // Several codes for MPEG-4 and H.263 are folded into one each, so a change among them neither
    // replaces the splitter nor shows in the packets. Codes not listed pass through unchanged.
    switch (codec)
    {
    case VideoCodecUnknown: throw NmError::CmIntegrityError(QM_LOCATION, "Invalid video codec type for conversion", 1);
    case VideoCodecMpeg4:
    case VideoCodecMpeg4Second:
    case VideoCodecMpeg4Third:
    case VideoCodecMpeg4Fourth: return VideoCodecMpeg4;
    case VideoCodecH263:
    case VideoCodecH263Second: return VideoCodecH263;
    default: return codec;
    }
}

void CmVideoBlockConverterImpl::UpdateSplitter(uint32_t codec)
{
    // Refused before any state changes, so the splitter of the previous codec survives the
    // exception.
    if (codec == VideoCodecH265 || codec == VideoCodecAv1)
        throw NmError::CmIntegrityError(QM_LOCATION, "Sequence splitter can't be created for codec", 2);
    if (codec != m_codec)
    {
        m_splitter.reset();
        m_codec = codec;
    }
    // Also true with an unchanged codec when an earlier attempt yielded no splitter, so creation
    // is then tried again.
    if (!m_splitter)
        m_splitter = CreateVideoFactory(codec)->CreateSequenceSplitter();
}

void CmVideoBlockConverterImpl::ForgetSplitter()
{
    m_codec = 0;
    m_splitter.reset();
}

// Takes one splitter result per pass and sends out at most one piece for it. A first field is held
// until the next result shows whether its partner follows; a result that belongs to another
// picture is put aside and examined on the next pass. A result that breaks the expected order ends
// the split with false.
bool CmVideoBlockConverterImpl::SplitFrames(const CmRawVideoByteDataAccess& parsed, bool keyFrameOnly,
                                            uint16_t startSequenceNumber, packet_list_t& output)
{
    // One packet to emit: a frame, a field alone or a pair of fields.
    struct SmPiece
    {
        uint64_t offset = 0;
        uint64_t length = 0;
        uint64_t counter = 0;
        uint32_t type = 0;
        bool moreFollows = false;
    };

    const uint8_t* const payload = parsed.m_payload;
    const uint64_t size = parsed.m_payloadSize;
    const bool fieldData = parsed.m_interlaced && parsed.m_interlacingMode == kFieldPairs;
    const CmTimeStamp sequenceBegin = parsed.m_timeStamp;

    // The splitter may have served an earlier buffer, and the first result must count from index 0
    // again.
    m_splitter->Reset();
    SmVideoSequenceSplitResult lookAhead;
    bool haveLookAhead = false;
    SmVideoSequenceSplitResult held;
    bool holding = false;
    bool haveLast = false;
    uint64_t lastEnd = 0;
    uint32_t lastType = 0;
    uint64_t lastCounter = 0;
    uint64_t frameIndex = 0;
    uint16_t sequenceNumber = startSequenceNumber;
    bool firstPacket = true;
    uint32_t fieldMode = parsed.m_interlacingMode;
    CmTimeStamp frameTime;
    uint64_t emptyResults = 0;

    while (true)
    {
        SmVideoSequenceSplitResult result;
        if (haveLookAhead)
        {
            result = lookAhead;
            haveLookAhead = false;
        }
        else if (!m_splitter->Split(payload, size, result))
            return false;

        SmPiece piece;
        if (result.m_length == 0)
        {
            if (!holding)
            {
                if (!result.m_moreFrames)
                    return frameIndex > 0;
                if (++emptyResults > kMostEmptyResults)
                    return false;
                continue;
            }
            // The first field never found its second: it goes out alone.
            piece = {held.m_offset, held.m_length, held.m_frameIndex, held.m_pictureType, result.m_moreFrames};
        }
        else if (!holding)
        {
            if (!EndsInside(result, size))
                return false;
            // The first result must be a key frame with index 0. Later ones must not be key
            // frames, must rise in index, must start at or after the end of the last piece and
            // must keep the picture type, except that frames and fields may mix.
            if (!haveLast)
            {
                if (!result.m_keyFrame || result.m_frameIndex != 0)
                    return false;
            }
            else if (result.m_keyFrame || result.m_frameIndex <= lastCounter || result.m_offset < lastEnd ||
                     (result.m_pictureType != lastType &&
                      !(IsFrameOrField(result.m_pictureType) && IsFrameOrField(lastType))))
                return false;
            if (IsField(result.m_pictureType))
            {
                if (!fieldData)
                    return false;
                // Held only while its second field may follow.
                if (result.m_moreFrames)
                {
                    held = result;
                    holding = true;
                    fieldMode = kFieldPairs;
                    continue;
                }
                fieldMode = kFieldPairs;
            }
            else if (result.m_pictureType == kFramePicture && fieldData)
                fieldMode = 0;
            piece = {result.m_offset, result.m_length, result.m_frameIndex, result.m_pictureType, result.m_moreFrames};
        }
        else if (result.m_frameIndex == held.m_frameIndex)
        {
            // Two fields pair when they share an index and differ in type, the second starting at
            // or after the end of the first. A key second field is allowed only in the first
            // packet. With the first at offset 100 and length 40 and the second at 150 and length
            // 30, the piece runs from 100 for 80 bytes.
            const uint64_t heldEnd = held.m_offset + held.m_length;
            if (!IsField(result.m_pictureType) || result.m_pictureType == held.m_pictureType ||
                (result.m_keyFrame && !firstPacket) || result.m_offset < heldEnd || !EndsInside(result, size))
                return false;
            // Both fields and whatever lies between them.
            piece = {held.m_offset, result.m_offset + result.m_length - held.m_offset, result.m_frameIndex,
                     result.m_pictureType, result.m_moreFrames};
        }
        else
        {
            // The held field has no partner: with index 4 held, the arrival of index 5 sends out 4
            // alone. The result for 5 gets its ordering checks on the next pass, and the last
            // value is true because that result still waits.
            piece = {held.m_offset, held.m_length, held.m_frameIndex, held.m_pictureType, true};
            lookAhead = result;
            haveLookAhead = true;
        }

        // Images past the block's count, or without a computable time, follow 1 ms apart.
        CmTimeStamp imageTime;
        if (frameIndex < parsed.m_imageCount && parsed.GetTimeStampForImage(frameIndex, imageTime))
            frameTime = imageTime;
        else
            frameTime = frameTime + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 1);
        // Gaps in the splitter's index carry over to the sequence number, which wraps at 16 bits.
        // Starting at 65,534, indexes 0, 1 and 3 give 65,534, 65,535 and 1.
        sequenceNumber =
            static_cast<uint16_t>(sequenceNumber + std::min<uint64_t>(piece.counter - lastCounter, 65'535));
        packet_ptr_t packet = CreateByteData(payload + piece.offset, piece.length);
        UpdateByteDataHeader(m_codec, frameTime, sequenceBegin, firstPacket, sequenceNumber, parsed.m_orientationCode,
                             parsed.m_interlaced, parsed.m_fieldOrder, fieldMode, *packet);
        if (output.empty())
            output.reserve(keyFrameOnly ? 1 : static_cast<size_t>(parsed.m_imageCount));
        output.push_back(std::move(packet));

        // With keyFrameOnly the first packet is enough, because it is the only one marked as a key
        // frame.
        if (keyFrameOnly || !piece.moreFollows)
            return true;
        // These record the piece just sent, which the next result is checked against; lastCounter
        // is also the base of the next sequence step.
        haveLast = true;
        lastEnd = piece.offset + piece.length;
        lastType = piece.type;
        lastCounter = piece.counter;
        holding = false;
        firstPacket = false;
        if (++frameIndex >= kMostPackets)
            return true;
    }
}
} // namespace NmMediaProcessing
