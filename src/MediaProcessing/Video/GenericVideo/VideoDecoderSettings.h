#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// What a caller asks of a decoder: output, speed and placement. A plain copyable record; the
// decoders, the stream and the load balancer read the fields they need.
//
// The adapters, the balancer and the toolkits speak of some fields by their role: the
// implementation is m_decoderImplementation, favouring the render adapter m_gpuOutput, mode two
// m_lowLatency, decoding JPEG in software m_flag3 and requiring an integrated adapter m_flag4.
struct SmVideoDecoderSettings
{
    // 0 every frame; 1 no B pictures output; 2 key frames only.
    uint32_t m_decodingMode = 0;
    uint32_t m_option1 = 0;
    uint32_t m_option2 = 0;
    // False: frames are decoded but none is output.
    bool m_outputEnabled = true;
    bool m_flag1 = false;
    bool m_lowLatency = false;
    // Luminance only.
    bool m_grayscale = false;
    // Output sides are the coded sides divided by this (at least 1). Read it through
    // ScaleDivisor, which every rule that divides by it uses.
    uint32_t m_scaleDivisor = 1;
    // Below 1: the back end chooses.
    int32_t m_threadCount = 0;
    // The implementation asked for (EmDecoderImplementation): 1 any adapter, 2 Intel only, 3 NVIDIA
    // only, 7 the processor.
    uint32_t m_decoderImplementation = 1;
    // True: pictures stay in GPU memory; the balancer then favours the adapter that drives the
    // most monitors.
    bool m_gpuOutput = true;
    // A bounding box of the output; -1 (any negative value) in either field: no box.
    int32_t m_maxHeight = -1;
    int32_t m_maxWidth = -1;
    // Never compared.
    bool m_flag2 = false;
    bool m_flag3 = false;
    uint32_t m_outputOption = 0;
    // The stream asks for an integrated adapter (one whose decoding and rendering share an engine).
    bool m_flag4 = false;

    // Every field but m_flag2.
    bool operator==(const SmVideoDecoderSettings& other) const;
    bool operator!=(const SmVideoDecoderSettings& other) const { return !(*this == other); }

    // True when a field other than the box and m_flag2 differs: hardware back ends then build
    // their decoder anew.
    static bool RequiresRecreation(const SmVideoDecoderSettings& a, const SmVideoDecoderSettings& b);
    // True when the divisor or the box differs.
    static bool ScalingDiffers(const SmVideoDecoderSettings& a, const SmVideoDecoderSettings& b);
    // Any negative side means no box: a side of -2 would otherwise become a huge unsigned size.
    bool HasUnboundedSize() const { return m_maxWidth < 0 || m_maxHeight < 0; }
    // The divisor with 0, which no one means, read as 1 (no reduction) instead of dividing by it.
    uint32_t ScaleDivisor() const { return m_scaleDivisor == 0 ? 1 : m_scaleDivisor; }
};
} // namespace NmMediaProcessing
