#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/StreamAnalyzer.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

namespace NmMediaProcessing
{
// What the header of one packet says about it, read without decoding anything.
struct SmByteDataHeaderAnalysis
{
    static constexpr uint32_t MediaVideo = 0;
    static constexpr uint32_t MediaAudio = 1;
    static constexpr uint32_t MediaMetaData = 2;

    // Key frames, and blocks of other than one image.
    static constexpr uint32_t FrameKey = 0;
    // Video stream packets without the key-frame bit.
    static constexpr uint32_t FrameDelta = 1;
    // Blocks of exactly one image; a bare JPEG counts as one.
    static constexpr uint32_t FrameSingleImageBlock = 2;

    NmTimeStamp::CmTimeStamp m_timeStamp;
    uint32_t m_mediaType = MediaMetaData;
    uint32_t m_frameType = FrameKey;
    uint16_t m_sequenceNumber = 0;
    // Decoding can start at this packet: audio, metadata, blocks and key frames.
    bool m_syncPoint = false;
};

// The header analysis of CmStreamAnalyzer. Blocks carry no sequence number, so the analyzer
// numbers the video blocks it sees from 1 (wrapping at 16 bits); stream packets report their
// own. A multi packet is described by its first video packet, else its first audio packet,
// else its first metadata packet. Other packets are not recognised, and the record keeps what
// it held.
struct SmByteDataHeaderAnalysisTraits
{
    struct state_t
    {
        uint16_t m_blockCounter = 1;
    };
    using result_t = SmByteDataHeaderAnalysis;

    static bool Analyze(state_t& state, const NmGenericByteData::CmGenericByteData& packet, result_t& result);
};

using CmByteDataHeaderAnalyzer = CmStreamAnalyzer<SmByteDataHeaderAnalysisTraits>;
} // namespace NmMediaProcessing
