// Packet sequences from a peer through the sequence and attributes analyses: each packet is
// preceded by a two-byte big-endian length.
#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceSpecificAnalyzer.h"
#include "MediaProcessing/Video/StreamAnalyzer/PacketCodec.h"
#include "MediaProcessing/Video/StreamAnalyzer/VideoStreamAttributesAnalyzer.h"
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericByteData.h"

#include <algorithm>
#include <cstdlib>

using namespace NmMediaProcessing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CmByteDataSequenceSpecificAnalyzer sequence;
    CmVideoStreamAttributesAnalyzer attributes;
    CmVideoStreamAttributesAnalyzer alone;
    size_t at = 0;
    while (at + 2 <= size)
    {
        const size_t length = std::min<size_t>(size - at - 2, (size_t{data[at]} << 8) | data[at + 1]);
        const NmGenericByteData::CmGenericByteData packet(data + at + 2, length);
        at += 2 + length;
        // Mixing audio with other packets is refused with the integrity error; nothing else may
        // escape.
        try
        {
            SmSequenceAnalysisResult result;
            if (sequence.Analyze(packet, result) && result.m_kind > SequencePacketsLost)
                std::abort();
        }
        catch (const NmError::CmError&)
        {
        }
        try
        {
            SmVideoStreamAttributesResult result;
            if (attributes.AnalyzeInSequence(packet, result) && result.m_kind > AttributesInconsistent)
                std::abort();
        }
        catch (const NmError::CmError&)
        {
            attributes.Reset();
        }
        try
        {
            SmVideoStreamAttributesResult result;
            alone.Analyze(packet, result);
            uint32_t codec = 0;
            GetPacketCodec(packet, codec);
        }
        catch (const NmError::CmError&)
        {
        }
    }
    return 0;
}
