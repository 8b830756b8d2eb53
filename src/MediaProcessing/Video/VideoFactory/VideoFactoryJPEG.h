#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"

#include <memory>

namespace NmMediaProcessing
{
// The analysis tools of JPEG: the header analyzer. A splitter comes only with the accept-all
// form (CmVideoFactoryWithBasicAcceptAllSplitter).
class CmVideoFactoryJPEG : public ImVideoFactory
{
public:
    std::unique_ptr<ImVideoAnalyzer> CreateAnalyzer() override;
    // Throws the integrity error code 3.
    std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() override;
};
} // namespace NmMediaProcessing
