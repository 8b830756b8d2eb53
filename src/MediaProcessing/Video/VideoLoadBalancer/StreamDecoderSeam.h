#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <functional>
#include <memory>

// The test seam of the load-balanced stream: a maker of back ends that every stream uses in place
// of the decoder its adapter would make, whichever adapter the balancer picked, and a count of the
// packets those back ends were given. With nothing injected it costs one atomic load per decoder
// made.
namespace NmMediaProcessing
{
class ImVideoDecoder;

class CmStreamDecoderSeam
{
public:
    // Gets the stream's codec; a null answer leaves the adapter to make the decoder.
    using BackEndFactory = std::function<std::shared_ptr<ImVideoDecoder>(uint32_t codec)>;

    static void Inject(BackEndFactory factory);
    static void Clear();
    // The injected back end for the codec, null with nothing injected.
    static std::shared_ptr<ImVideoDecoder> BackEnd(uint32_t codec);
    // Packets with data given to injected back ends since the last Inject or Clear.
    static uint64_t DecodedPackets();
};

using CmStreamDecoderSeamScope = NmPlatform::CmSeamScope<CmStreamDecoderSeam>;
} // namespace NmMediaProcessing
