#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NmMediaProcessing
{
// One numbering for the implementation a caller asks for (the settings' m_decoderImplementation,
// a placement request the load balancer reads) and the one that decoded a frame (the result's).
enum EmDecoderImplementation : uint32_t
{
    DecoderImplementationNone = 0,          // no decoder has reported yet
    DecoderImplementationAutoNvidia = 1,    // request only; the default
    DecoderImplementationOnlyIntel = 2,     // request only
    DecoderImplementationOnlyNvidia = 3,    // request only
    DecoderImplementationHardwareIntel = 4, // FFmpeg or the Media SDK on an Intel GPU
    DecoderImplementationSoftwareIntel = 5, // FFmpeg or the Media SDK on the processor
    DecoderImplementationHardwareNvidia = 6,
    DecoderImplementationIpp = 7, // the codec kit decoders, JPEG and MxPEG
};

// The configuration name of a number ("none" ... "ipp"); "unknown" outside the table.
std::string DecoderImplementationName(uint32_t implementation);

// The number a configured text names: the names in any letter case, and "automatic" for 1. False
// for any other text, which the caller reports with UnknownDecoderImplementationMessage.
bool ParseDecoderImplementation(std::string_view text, uint32_t& implementation);

// "Unknown decoder implementation value (" text ")", the text as it was configured.
std::string UnknownDecoderImplementationMessage(std::string_view text);
} // namespace NmMediaProcessing
