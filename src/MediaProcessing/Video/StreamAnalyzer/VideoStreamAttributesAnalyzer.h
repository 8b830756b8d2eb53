#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceSpecificAnalyzer.h"

#include <cstdint>
#include <memory>

namespace NmGenericByteData
{
class CmGenericByteData;
}

namespace NmMediaProcessing
{
enum EmVideoStreamAttributesKind : uint32_t
{
    AttributesUnchanged = 0,
    // Codec, interlacing or orientation differ from the packet before.
    AttributesChanged = 1,
    // The packet describes fields of a picture it calls progressive.
    AttributesInconsistent = 2,
};

// What a video packet says of its pictures.
struct SmVideoStreamAttributesResult
{
    uint32_t m_kind = AttributesUnchanged;
    uint32_t m_codec = 0;
    bool m_interlaced = false;
    bool m_fieldOrder = false;
    uint32_t m_interlaceKind = 0;
    uint32_t m_orientationCode = 0;
};

// Watches the codec, interlacing and orientation of the video packets of one stream for
// changes between packets of one sequence. One thread at a time.
class CmVideoStreamAttributesAnalyzer
{
public:
    CmVideoStreamAttributesAnalyzer();
    ~CmVideoStreamAttributesAnalyzer();
    CmVideoStreamAttributesAnalyzer(const CmVideoStreamAttributesAnalyzer&) = delete;
    CmVideoStreamAttributesAnalyzer& operator=(const CmVideoStreamAttributesAnalyzer&) = delete;

    // The packet on its own, compared with nothing. False (and a reset) for a packet without
    // usable video data.
    bool Analyze(const NmGenericByteData::CmGenericByteData& packet, SmVideoStreamAttributesResult& result);
    // The next packet of the stream: a packet that is not a key frame is compared with the one
    // before while it continues that packet's sequence. False (and a reset) for a packet without
    // usable video data, or one that does not continue the stream and is not a key frame. Mixing
    // audio in throws as the sequence analysis does.
    bool AnalyzeInSequence(const NmGenericByteData::CmGenericByteData& packet, SmVideoStreamAttributesResult& result);
    void Reset();

private:
    bool AnalyzeAttributes(const NmGenericByteData::CmGenericByteData& packet, bool continuity,
                           SmVideoStreamAttributesResult& result);

    std::unique_ptr<CmByteDataSequenceSpecificAnalyzer> m_sequence;
    SmVideoStreamAttributesResult m_last;
    uint32_t m_lastOrientationCode = 0;
};
} // namespace NmMediaProcessing
