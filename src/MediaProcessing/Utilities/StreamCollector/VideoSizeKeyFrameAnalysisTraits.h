#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamAnalyzer.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// The picture size of key frames by the codec's own analyzer, made for the first packet of a
// codec and replaced when the codec changes. A codec without an analyzer reports no size.
struct SmVideoSizeKeyFrameAnalysisTraits
{
    struct state_t
    {
        uint32_t m_codec = 0;
        std::unique_ptr<ImVideoAnalyzer> m_analyzer;
    };
    using result_t = SmResolution;

    // The video payload of any video packet; false for other packets and unknown sizes.
    static bool Analyze(state_t& state, const NmGenericByteData::CmGenericByteData& packet, result_t& result);
    static bool AnalyzeRawData(state_t& state, uint32_t codec, const uint8_t* data, uint64_t size, result_t& result);
};

using CmVideoSizeKeyFrameAnalyzer = CmStreamAnalyzer<SmVideoSizeKeyFrameAnalysisTraits>;
} // namespace NmMediaProcessing
