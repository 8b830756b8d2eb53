#pragma once

#include "MediaProcessing/Video/GenericVideo/Resolution.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Finds the picture size of compressed frames of one codec without decoding them. An analyzer
// keeps per-stream state (typically the size last seen with a key frame) and belongs to one thread
// at a time. A stream that cannot be analysed gives false, not an error.
class ImVideoAnalyzer
{
public:
    virtual ~ImVideoAnalyzer() = default;

    // True when the picture size of the frame in the `size` bytes at `data` is known, from these
    // bytes or from earlier ones as the analyzer says; `resolution` is written only then.
    virtual bool Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution) = 0;
};
} // namespace NmMediaProcessing
