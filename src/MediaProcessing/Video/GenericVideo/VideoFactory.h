#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"

#include <memory>

namespace NmMediaProcessing
{
// Makes the analysis tools of one codec. Factories have no state; what they make stays usable
// after the factory is gone.
class ImVideoFactory
{
public:
    virtual ~ImVideoFactory() = default;

    virtual std::unique_ptr<ImVideoAnalyzer> CreateAnalyzer() = 0;
    // Empty when the codec has no splitter; a factory may also refuse with an integrity error.
    virtual std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() = 0;
};
} // namespace NmMediaProcessing
