#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"

namespace NmMediaProcessing
{
// The splitter of codecs whose every packet is one complete key frame (JPEG). No state.
class CmBasicAcceptAllVideoSequenceSplitter final : public ImVideoSequenceSplitter
{
public:
    // The whole buffer as key frame 0; false below 4 bytes, which hold no picture. A null pointer
    // or a size of 0 throws the integrity error code 2.
    bool Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result) override;
    void Reset() override {}
};
} // namespace NmMediaProcessing
