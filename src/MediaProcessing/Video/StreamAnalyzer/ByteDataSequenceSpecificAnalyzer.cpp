/*
 * Judges where each packet of a stream stands against the state left by the packets before it, so
 * packets must arrive in stream order. Analyze finds the packet's type and hands its bytes to the
 * method for that type, while AnalyzeVideoPacket can also be entered directly. Those methods first
 * refuse a forbidden mix of types, then derive the answer from the old state, and only then store
 * the new state. A packet that throws or is not recognised therefore leaves the state as it was,
 * whereas one judged discontinuous still becomes the reference for the next.
 */
#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceSpecificAnalyzer.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmMediaProcessing
{
using NmGenericByteData::CmGenericByteData;
using NmTimeStamp::CmTimeStamp;

namespace
{
// The block's third image word that keeps the next block from beginning at this one's end.
constexpr uint16_t NoSharedBoundary = 2;
} // namespace

bool CmByteDataSequenceSpecificAnalyzer::Analyze(const CmGenericByteData& packet, SmSequenceAnalysisResult& result)
{
    // Clears what a reused result may hold; a return of false leaves it at SequenceContinues
    // without a key frame, so callers must look at the return value first.
    result = SmSequenceAnalysisResult();
    // Returns before any state is touched: video packet 106 still follows 105 with a JPEG image
    // between them.
    if (packet.IsRawJPEG())
    {
        result.m_kind = SequenceIndependentImage;
        result.m_keyFrame = true;
        return true;
    }
    if (packet.IsBlock())
    {
        if (!NmGenericByteData::CmGenericVideoByteDataBlock(packet.GetBuffer(), packet.GetSize()).HasBlockType())
            return false;
        AnalyzeBlock(packet.GetBuffer(), packet.GetSize(), result);
        return true;
    }
    if (packet.IsSinglePacket())
        return AnalyzeSingle(packet.GetType(), packet.GetBuffer(), packet.GetSize(), result);
    if (packet.IsMultiPacket())
    {
        // Only one inner packet is analysed, the first kind found in the order audio, video,
        // metadata; the others do not affect the state. The choice also decides which types may
        // come next.
        const NmGenericByteData::CmGenericByteDataMultiPacket multi(packet.GetBuffer(), packet.GetSize());
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (multi.FindAudioStreamPacket(data, size))
            return AnalyzeSingle(NmGenericByteData::kAudioStreamPacketType, data, size, result);
        if (multi.FindVideoStreamPacket(data, size))
            return AnalyzeSingle(NmGenericByteData::kVideoStreamPacketType, data, size, result);
        if (multi.FindMetaDataStreamPacket(data, size))
            return AnalyzeSingle(NmGenericByteData::kMetaDataStreamPacketType, data, size, result);
    }
    return false;
}

// Serves single packets and the part picked from a multi packet alike.
bool CmByteDataSequenceSpecificAnalyzer::AnalyzeSingle(uint32_t type, const uint8_t* data, uint64_t size,
                                                       SmSequenceAnalysisResult& result)
{
    switch (type)
    {
    case NmGenericByteData::kAudioStreamPacketType: AnalyzeAudio(data, size, result); return true;
    case NmGenericByteData::kVideoStreamPacketType: AnalyzeVideo(data, size, result); return true;
    case NmGenericByteData::kMetaDataStreamPacketType: AnalyzeMetadata(data, size, result); return true;
    default: return false;
    }
}

void CmByteDataSequenceSpecificAnalyzer::AnalyzeAudio(const uint8_t* data, uint64_t size,
                                                      SmSequenceAnalysisResult& result)
{
    // PacketNone lets audio open a stream. The check comes before any member is written.
    if (m_lastType != PacketAudio && m_lastType != PacketNone)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Cannot analyze audio packets after other types of Generic Byte Data", 0);
    const NmGenericByteData::CmGenericAudioStreamDataPacket audio(data, size);
    AnalyzeTimed(audio.GetTimeStamp(), audio.GetSequenceNumber(), PacketAudio, result);
}

void CmByteDataSequenceSpecificAnalyzer::AnalyzeMetadata(const uint8_t* data, uint64_t size,
                                                         SmSequenceAnalysisResult& result)
{
    if (m_lastType != PacketMetadata && m_lastType != PacketNone)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Cannot analyze metadata packets after other types of Generic Byte Data", 0);
    const NmGenericByteData::CmGenericMetaDataStreamPacket metadata(data, size);
    AnalyzeTimed(metadata.GetTimeStamp(), metadata.GetSequenceNumber(), PacketMetadata, result);
}

void CmByteDataSequenceSpecificAnalyzer::AnalyzeTimed(const CmTimeStamp& time, uint16_t sequenceNumber,
                                                      EmPacketType type, SmSequenceAnalysisResult& result)
{
    // An equal time counts as a discontinuity too. The default m_lastTime must lie before time 0,
    // or a first packet at 0 would not continue.
    result.m_kind = time <= m_lastTime ? SequenceTimeDiscontinuity : SequenceContinues;
    result.m_keyFrame = true;
    // Asked only when the time is in order, so a discontinuity is never turned into a loss: audio
    // 5 at 40 after audio 4 at 40 stays a discontinuity. The first packet has no number to follow.
    if (result.m_kind == SequenceContinues && m_lastType != PacketNone && !Follows(sequenceNumber))
        result.m_kind = SequencePacketsLost;
    // Video or a block may come after metadata and is compared with this begin, so it has to move
    // along with the time.
    m_sequenceBegin = time;
    m_lastTime = time;
    m_lastSequenceNumber = sequenceNumber;
    m_sharedBoundary = false;
    m_lastType = type;
}

void CmByteDataSequenceSpecificAnalyzer::AnalyzeBlock(const uint8_t* data, uint64_t size,
                                                      SmSequenceAnalysisResult& result)
{
    if (m_lastType == PacketAudio)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot analyze video blocks after audio packets!", 0);
    const NmGenericByteData::CmGenericVideoByteDataBlock block(data, size);
    const CmTimeStamp begin = block.GetBeginTime();
    const CmTimeStamp end = block.GetEndTime();
    // A block may begin exactly where the last one ended only when that one let it.
    const bool continues = begin > m_sequenceBegin && begin >= m_lastTime && (begin > m_lastTime || m_sharedBoundary) &&
                           end >= begin && block.HasValidTimes();
    // The test against m_sequenceBegin matters after a block that ends before it begins: after 100
    // to 50, a block at 60 is past the last end but not past the last begin, and is a
    // discontinuity.
    result.m_kind = continues ? SequenceContinues : SequenceTimeDiscontinuity;
    result.m_keyFrame = true;
    m_sequenceBegin = begin;
    m_lastTime = end;
    // Blocks bring no sequence number. The 0 is never compared, as a video packet after a block
    // skips the number check and audio or metadata after one throws.
    m_lastSequenceNumber = 0;
    // A single image has begin equal to end, so a second one at the same time, 5000 after 5000,
    // would be a repeat and not a neighbour.
    m_sharedBoundary = begin != end && block.GetImageWord2() != NoSharedBoundary;
    m_lastType = PacketVideoBlock;
}

void CmByteDataSequenceSpecificAnalyzer::AnalyzeVideo(const uint8_t* data, uint64_t size,
                                                      SmSequenceAnalysisResult& result)
{
    AnalyzeVideoPacket(NmGenericByteData::CmGenericVideoStreamDataPacket(data, size), result);
}

void CmByteDataSequenceSpecificAnalyzer::AnalyzeVideoPacket(
    const NmGenericByteData::CmGenericVideoStreamDataPacket& video, SmSequenceAnalysisResult& result)
{
    // Needed again here for callers that do not come through Analyze.
    result = SmSequenceAnalysisResult();
    if (m_lastType == PacketAudio)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot analyze video packets after audio packets!", 0);
    const CmTimeStamp time = video.GetFrameTime();
    const CmTimeStamp begin = video.GetSequenceBeginTime();
    const uint16_t sequenceNumber = video.GetSequenceNumber();
    // Numbers are compared only between video stream packets; after a block or metadata there is
    // no previous number that counts.
    const bool afterVideo = m_lastType == PacketVideo;

    // A first verdict from the times alone; the branches below refine it only while it is
    // SequenceContinues.
    result.m_kind = time <= m_lastTime || time < begin ? SequenceTimeDiscontinuity : SequenceContinues;
    result.m_keyFrame = video.IsKeyFrame();
    if (result.m_keyFrame)
    {
        if (result.m_kind == SequenceContinues)
        {
            // Loss is tested before the begin time, so key frame 20 after packet 8 reports lost
            // packets even if its begin would also be wrong.
            if (afterVideo && !Follows(sequenceNumber))
                result.m_kind = SequencePacketsLost;
            // A key frame opens a new, later sequence at its own time.
            else if (begin != time || begin <= m_sequenceBegin)
                result.m_kind = SequenceTimeDiscontinuity;
        }
        // Stored whatever the verdict, so that later frames find their sequence. Other frames
        // leave it alone: after a lost key frame, the frames of that later sequence keep reporting
        // SequenceKeyFrameMissing until a key frame arrives.
        m_sequenceBegin = begin;
    }
    else if (result.m_kind != SequenceTimeDiscontinuity)
    {
        // With the same begin the number decides. Otherwise the begin does: with sequence 0 open,
        // a frame of sequence 80 lacks its key frame, while with 160 open a frame of sequence 0 is
        // a discontinuity.
        if (afterVideo && begin == m_sequenceBegin)
            result.m_kind = Follows(sequenceNumber) ? SequenceContinues : SequencePacketsLost;
        else
            result.m_kind = begin <= m_sequenceBegin ? SequenceTimeDiscontinuity : SequenceKeyFrameMissing;
    }
    // Runs after a discontinuity too: packet 104 repeats time 80, and 105 at 120 then continues
    // from it.
    m_lastTime = time;
    m_lastSequenceNumber = sequenceNumber;
    // A block that begins exactly at this frame's time will be a discontinuity.
    m_sharedBoundary = false;
    m_lastType = PacketVideo;
}
} // namespace NmMediaProcessing
