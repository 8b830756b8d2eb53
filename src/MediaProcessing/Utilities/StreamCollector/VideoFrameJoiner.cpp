#include "MediaProcessing/Utilities/StreamCollector/VideoFrameJoiner.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoBlockGOPFactory.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockGOPLimits.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoGOPLimiter.h"
#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceSpecificAnalyzer.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

#include <cstring>
#include <utility>

namespace NmMediaProcessing
{
using NmGenericByteData::CmGenericByteData;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmGenericByteData::CmGenericVideoStreamDataPacket;

namespace
{
// What the attributes analysis compares between the frames of one sequence.
struct SmFrameAttributes
{
    uint32_t codec = 0;
    bool interlaced = false;
    bool fieldOrder = false;
    uint32_t interlaceKind = 0;
    uint32_t orientationCode = 0;

    bool operator==(const SmFrameAttributes&) const = default;
};

// The frame's attributes as the attributes analysis reads them from a frame packet; false where
// it finds no usable video (a predicted frame of an intra-only codec, unreadable flags, no
// payload) or fields of a progressive picture.
bool ReadAttributes(const CmGenericVideoStreamDataPacket& packet, bool key, SmFrameAttributes& attributes)
{
    attributes.codec = packet.GetCodec();
    if (!key && CmGenericVideoStreamDataPacket::IsIntraOnlyCodec(attributes.codec))
        return false;
    if (!packet.GetInterlacing(attributes.interlaced, attributes.fieldOrder, attributes.interlaceKind) ||
        !packet.GetOrientationCode(attributes.orientationCode) || packet.GetPayload() == nullptr)
        return false;
    return attributes.interlaced || (!attributes.fieldOrder && attributes.interlaceKind == 0);
}

// The buffer is a frame packet as the converter's input step sees it: no raw JPEG picture, no
// block, a single packet of the video stream type.
bool IsFramePacket(const CmGenericByteData& input)
{
    if (input.IsEmpty() || input.IsRawJPEG())
        return false;
    const uint32_t type = input.GetType();
    return type == NmGenericByteData::kVideoStreamPacketType && input.IsSinglePacket();
}
} // namespace

CmVideoFrameJoiner::CmVideoFrameJoiner() = default;

CmVideoFrameJoiner::~CmVideoFrameJoiner() = default;

CmGenericVideoByteDataBlock* CmVideoFrameJoiner::Join(const std::vector<buffer_t>& buffers,
                                                      const NmTimeStamp::CmTimeStamp& explicitTime)
{
    std::unique_ptr<CmGenericVideoByteDataBlock> block = JoinFrames(buffers);
    if (block)
        return block.release();
    if (!m_converter)
        m_converter = std::make_unique<CmVideoStreamConverter>();
    return m_converter->Convert(buffers, explicitTime, true, true, false);
}

std::unique_ptr<CmGenericVideoByteDataBlock> CmVideoFrameJoiner::JoinFrames(const std::vector<buffer_t>& buffers)
{
    // The collector's checks for a list that stays one GOP to its end: the first frame a key
    // frame that continues nothing, the others continuing its sequence (a gap in the numbers
    // only), the same attributes throughout, the limits kept, the key frame's size known.
    // A size analysis of its own, as the converter's is made afresh for every conversion: it
    // remembers the last size it found.
    CmVideoBlockGOPFactory factory;
    CmByteDataSequenceSpecificAnalyzer sequence;
    CmVideoGOPLimiter<CmVideoBlockGOPLimits> limiter;
    SmVideoGOPDescription description;
    SmFrameAttributes first;
    NmTimeStamp::CmTimeStamp keyFrameTime;
    NmTimeStamp::CmTimeStamp lastTime;
    std::vector<std::pair<const uint8_t*, uint64_t>> payloads;
    payloads.reserve(buffers.size());
    for (const buffer_t& buffer : buffers)
    {
        if (buffer.first == nullptr || buffer.second == 0)
            return nullptr;
        const CmGenericByteData input(buffer.first, buffer.second);
        if (!IsFramePacket(input))
            return nullptr;
        const CmGenericVideoStreamDataPacket packet(input.GetBuffer(), input.GetSize());
        if (packet.IsEmpty())
            return nullptr;
        SmSequenceAnalysisResult analysis;
        sequence.AnalyzeVideoPacket(packet, analysis);
        const bool key = payloads.empty();
        if (analysis.m_keyFrame != key ||
            !(analysis.m_kind == SequenceContinues || (!key && analysis.m_kind == SequencePacketsLost)))
            return nullptr;
        SmFrameAttributes attributes;
        if (!ReadAttributes(packet, key, attributes) || (!key && !(attributes == first)))
            return nullptr;
        const NmTimeStamp::CmTimeStamp time = packet.GetFrameTime();
        if (!limiter.UpdateAndCheckLimits(packet.GetPayloadSize(), time))
            return nullptr;
        if (key)
        {
            if (!factory.AnalyzeSize(packet, description))
                return nullptr;
            first = attributes;
            keyFrameTime = time;
        }
        lastTime = time;
        payloads.emplace_back(packet.GetPayload(), packet.GetPayloadSize());
    }
    if (payloads.empty())
        return nullptr;
    description.m_codec = first.codec;
    description.m_interlaced = first.interlaced;
    description.m_fieldOrder = first.fieldOrder;
    description.m_fieldMode = first.interlaceKind;
    description.m_orientationCode = first.orientationCode;

    auto block = std::make_unique<CmGenericVideoByteDataBlock>(true);
    if (!block->Allocate(limiter.GetByteCount()))
        return nullptr;
    CmVideoBlockGOPFactory::CompleteHeader(keyFrameTime, description, limiter.GetFrameCount(), lastTime, false, *block);
    uint8_t* target = block->GetPayload();
    for (const auto& [payload, size] : payloads)
    {
        if (size != 0)
            std::memcpy(target, payload, size);
        target += size;
    }
    return block;
}
} // namespace NmMediaProcessing
