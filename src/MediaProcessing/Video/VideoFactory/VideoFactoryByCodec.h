#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// The video factory of a codec number.
class CmVideoFactory
{
public:
    // A new factory for `codec`. Numbers that name no codec the system analyses are refused with
    // the integrity error code 1: "Codec type not supported" (2, 3, 12, 13), "Codec type
    // JPEG2000 not supported" (8), "Unknown codec type" (every other number without a factory).
    static std::unique_ptr<ImVideoFactory> CreateFromCodec(uint32_t codec);
};

// The analyzer of `codec` from a factory made only for it; the factory's refusals pass through.
std::unique_ptr<ImVideoAnalyzer> CreateAnalyzerForCodec(uint32_t codec);
} // namespace NmMediaProcessing
