/*
 * Answers three questions about two settings records: whether they are equal, whether the decoder
 * must be rebuilt and whether the output scaling changed. The first two share one list of fields,
 * so a field added there counts for both.
 */
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"

#include <tuple>

namespace NmMediaProcessing
{
namespace
{
// The fields that rebuild a decoder: all but the box and m_flag2.
auto RecreationFields(const SmVideoDecoderSettings& s)
{
    // The tuple holds references into s, so it must not outlive the record.
    return std::tie(s.m_decodingMode, s.m_option1, s.m_option2, s.m_outputEnabled, s.m_flag1, s.m_lowLatency,
                    s.m_grayscale, s.m_scaleDivisor, s.m_threadCount, s.m_decoderImplementation, s.m_gpuOutput,
                    s.m_flag3, s.m_outputOption, s.m_flag4);
}
} // namespace

bool SmVideoDecoderSettings::operator==(const SmVideoDecoderSettings& other) const
{
    return RecreationFields(*this) == RecreationFields(other) && m_maxHeight == other.m_maxHeight &&
           m_maxWidth == other.m_maxWidth;
}

bool SmVideoDecoderSettings::RequiresRecreation(const SmVideoDecoderSettings& a, const SmVideoDecoderSettings& b)
{
    return RecreationFields(a) != RecreationFields(b);
}

bool SmVideoDecoderSettings::ScalingDiffers(const SmVideoDecoderSettings& a, const SmVideoDecoderSettings& b)
{
    // A divisor going from 1 to 2 also requires recreation; a width going from -1 to 640 is
    // reported only here.
    return a.m_scaleDivisor != b.m_scaleDivisor || a.m_maxHeight != b.m_maxHeight || a.m_maxWidth != b.m_maxWidth;
}
} // namespace NmMediaProcessing
