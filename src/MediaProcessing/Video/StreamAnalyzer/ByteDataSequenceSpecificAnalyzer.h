#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/SequenceAnalysisResult.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmGenericByteData
{
class CmGenericByteData;
class CmGenericVideoStreamDataPacket;
} // namespace NmGenericByteData

namespace NmMediaProcessing
{
// Classifies each packet of one stream against the one before it by times and sequence numbers:
// audio, metadata, video blocks and video stream packets. Audio mixes with no other type, and
// metadata only follows metadata. One thread at a time.
class CmByteDataSequenceSpecificAnalyzer
{
public:
    // False for a packet of an unknown type, a broken block header and a multi packet without
    // audio, video or metadata. A mix of types that one stream cannot hold throws the integrity
    // error code 0.
    bool Analyze(const NmGenericByteData::CmGenericByteData& packet, SmSequenceAnalysisResult& result);
    // Analyze of a packet already known to be a video stream packet, without finding its type
    // again.
    void AnalyzeVideoPacket(const NmGenericByteData::CmGenericVideoStreamDataPacket& video,
                            SmSequenceAnalysisResult& result);

private:
    enum EmPacketType : uint32_t
    {
        PacketVideo = 0,
        PacketAudio = 1,
        PacketVideoBlock = 2,
        PacketMetadata = 3,
        PacketNone = 4,
    };

    bool AnalyzeSingle(uint32_t type, const uint8_t* data, uint64_t size, SmSequenceAnalysisResult& result);
    void AnalyzeAudio(const uint8_t* data, uint64_t size, SmSequenceAnalysisResult& result);
    void AnalyzeMetadata(const uint8_t* data, uint64_t size, SmSequenceAnalysisResult& result);
    // Audio and metadata: a packet at its own time, numbered after the one before it.
    void AnalyzeTimed(const NmTimeStamp::CmTimeStamp& time, uint16_t sequenceNumber, EmPacketType type,
                      SmSequenceAnalysisResult& result);
    void AnalyzeBlock(const uint8_t* data, uint64_t size, SmSequenceAnalysisResult& result);
    void AnalyzeVideo(const uint8_t* data, uint64_t size, SmSequenceAnalysisResult& result);
    // The number comes right after the last one, modulo 65 536.
    bool Follows(uint16_t sequenceNumber) const
    {
        return static_cast<uint16_t>(m_lastSequenceNumber + 1) == sequenceNumber;
    }

    NmTimeStamp::CmTimeStamp m_sequenceBegin;
    NmTimeStamp::CmTimeStamp m_lastTime;
    uint16_t m_lastSequenceNumber = 0;
    bool m_sharedBoundary = false;
    EmPacketType m_lastType = PacketNone;
};
} // namespace NmMediaProcessing
