#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/StreamAnalyzer.h"
#include "MediaProcessing/Video/StreamAnalyzer/VideoStreamAttributesAnalyzer.h"

namespace NmMediaProcessing
{
// The attributes analysis of CmStreamAnalyzer over the packets of one stream in order. A bare
// JPEG image is analysed as a JPEG block of one image; video blocks, video stream packets and the
// first video stream packet of a multi packet as they are; anything else is not recognised.
struct SmVideoStreamAttributesAnalysisTraits
{
    using state_t = CmVideoStreamAttributesAnalyzer;
    using result_t = SmVideoStreamAttributesResult;

    static bool Analyze(state_t& state, const NmGenericByteData::CmGenericByteData& packet, result_t& result);
};

using CmVideoStreamAttributesStreamAnalyzer = CmStreamAnalyzer<SmVideoStreamAttributesAnalysisTraits>;
} // namespace NmMediaProcessing
