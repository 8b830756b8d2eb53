#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"

#include <memory>

namespace NmMediaProcessing
{
// The analysis tools of MxPEG (codec 128): the analyzer and the sequence splitter.
class CmVideoFactoryMxPEG final : public ImVideoFactory
{
public:
    std::unique_ptr<ImVideoAnalyzer> CreateAnalyzer() override;
    std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() override;
};
} // namespace NmMediaProcessing
