#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoBlockGOPLimits.h"
#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceAnalysisTraits.h"
#include "MediaProcessing/Video/StreamAnalyzer/VideoStreamAttributesAnalysisTraits.h"

namespace NmMediaProcessing
{
// The analyses and limits of the stream converter's collector.
struct SmVideoStreamConverterTraits
{
    using SequenceAnalysisTraits = SmByteDataSequenceAnalysisTraits;
    using AttributesAnalysisTraits = SmVideoStreamAttributesAnalysisTraits;
    using Limits = CmVideoBlockGOPLimits;
};
} // namespace NmMediaProcessing
