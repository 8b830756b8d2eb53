/*
 * Finds the picture size of a video packet by handing its payload to an analyzer for its codec.
 * The packet entry point unwraps codec and payload; the raw-data one does the rest and keeps the
 * analyzer in the caller's state between calls.
 */
#include "MediaProcessing/Utilities/StreamCollector/VideoSizeKeyFrameAnalysisTraits.h"

#include "MediaProcessing/Video/VideoFactory/VideoFactoryByCodec.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmMediaProcessing
{
bool SmVideoSizeKeyFrameAnalysisTraits::Analyze(state_t& state, const NmGenericByteData::CmGenericByteData& packet,
                                                result_t& result)
{
    const NmGenericByteData::CmRawVideoByteDataAccess access(packet, false);
    if (access.m_payload == nullptr || access.m_payloadSize == 0)
        return false;
    return AnalyzeRawData(state, access.m_codec, access.m_payload, access.m_payloadSize, result);
}

bool SmVideoSizeKeyFrameAnalysisTraits::AnalyzeRawData(state_t& state, uint32_t codec, const uint8_t* data,
                                                       uint64_t size, result_t& result)
{
    if (!state.m_analyzer || state.m_codec != codec)
    {
        // Cleared before the attempt, so a failed creation leaves no analyzer of the old codec
        // behind and the next packet tries again, even with the same codec number.
        state.m_analyzer.reset();
        state.m_codec = 0;
        try
        {
            state.m_analyzer = CreateAnalyzerForCodec(codec);
        }
        catch (const NmError::CmIntegrityError&)
        {
            // No analyzer for this codec number.
            return false;
        }
        state.m_codec = codec;
    }
    return state.m_analyzer && state.m_analyzer->Analyze(data, size, result);
}
} // namespace NmMediaProcessing
