#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceSpecificAnalyzer.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamAnalyzer.h"

namespace NmMediaProcessing
{
// The sequence analysis of CmStreamAnalyzer: each packet classified against the one before.
struct SmByteDataSequenceAnalysisTraits
{
    using state_t = CmByteDataSequenceSpecificAnalyzer;
    using result_t = SmSequenceAnalysisResult;

    static bool Analyze(state_t& state, const NmGenericByteData::CmGenericByteData& packet, result_t& result)
    {
        return state.Analyze(packet, result);
    }
};

using CmByteDataSequenceAnalyzer = CmStreamAnalyzer<SmByteDataSequenceAnalysisTraits>;
} // namespace NmMediaProcessing
