#pragma once

#include "MediaProcessing/Video/GenericVideo/BasicAcceptAllVideoSequenceSplitter.h"

#include <memory>

namespace NmMediaProcessing
{
// A codec's factory whose splitter takes every packet whole as one key frame; everything else
// stays the codec's own.
template <class Factory> class CmVideoFactoryWithBasicAcceptAllSplitter final : public Factory
{
public:
    std::unique_ptr<ImVideoSequenceSplitter> CreateSequenceSplitter() override
    {
        return std::make_unique<CmBasicAcceptAllVideoSequenceSplitter>();
    }
};
} // namespace NmMediaProcessing
