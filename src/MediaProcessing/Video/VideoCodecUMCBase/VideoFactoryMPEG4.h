#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"

#include <memory>

namespace NmMediaProcessing
{
// The analysis tools of MPEG-4 part 2 (codecs 4, 5, 6 and 11): the analyzer over the kit decoder and the
// sequence splitter.
class CmVideoFactoryMPEG4 final : public ImVideoFactory
{
public:
    // Starts the image primitives the kit decoder relies on before handing the analyzer out.
    std::unique_ptr<ImVideoAnalyzer> CreateAnalyzer() override;
    std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() override;
};
} // namespace NmMediaProcessing
