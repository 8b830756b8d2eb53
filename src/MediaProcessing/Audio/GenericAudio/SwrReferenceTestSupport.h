#pragma once

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

// libswresample set up like the rate resampler: a Kaiser window of beta 9 whose filter spans 256
// input samples, cut off at 0.95 of the lower Nyquist frequency, one filter per phase of the
// exact ratio. The reference of the resampling tests and the peer of the benchmarks; header-only,
// as benchmarks have no test library.
namespace NmMediaProcessing::NmSwrReference
{
class CmSwrResampler
{
public:
    CmSwrResampler(int inputRate, int outputRate)
    {
        m_context = swr_alloc();
        if (m_context == nullptr)
            throw std::runtime_error("swr_alloc failed");
        const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        // swr counts its filter in units of the lower rate's cut-off period; the same span in
        // input samples is that many of them.
        const double factor = std::min(1.0, 0.95 * outputRate / inputRate);
        av_opt_set_chlayout(m_context, "in_chlayout", &mono, 0);
        av_opt_set_chlayout(m_context, "out_chlayout", &mono, 0);
        av_opt_set_int(m_context, "in_sample_rate", inputRate, 0);
        av_opt_set_int(m_context, "out_sample_rate", outputRate, 0);
        av_opt_set_sample_fmt(m_context, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0);
        av_opt_set_sample_fmt(m_context, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0);
        av_opt_set_int(m_context, "filter_size", std::lround(256 * factor), 0);
        av_opt_set_int(m_context, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
        av_opt_set_int(m_context, "kaiser_beta", 9, 0);
        av_opt_set_double(m_context, "cutoff", 0.95, 0);
        av_opt_set_int(m_context, "exact_rational", 1, 0);
        if (swr_init(m_context) < 0)
            throw std::runtime_error("swr_init failed");
    }
    ~CmSwrResampler() { swr_free(&m_context); }
    CmSwrResampler(const CmSwrResampler&) = delete;
    CmSwrResampler& operator=(const CmSwrResampler&) = delete;

    // Converts `input` and appends the result to `output`; an empty input flushes.
    void Convert(const std::vector<int16_t>& input, std::vector<int16_t>& output)
    {
        const int room = static_cast<int>(swr_get_out_samples(m_context, static_cast<int>(input.size()))) + 16;
        const size_t start = output.size();
        output.resize(start + static_cast<size_t>(room));
        uint8_t* out = reinterpret_cast<uint8_t*>(output.data() + start);
        const uint8_t* in = reinterpret_cast<const uint8_t*>(input.data());
        const int produced =
            swr_convert(m_context, &out, room, input.empty() ? nullptr : &in, static_cast<int>(input.size()));
        if (produced < 0)
            throw std::runtime_error("swr_convert failed");
        output.resize(start + static_cast<size_t>(produced));
    }

private:
    SwrContext* m_context = nullptr;
};

// The whole signal through swr, flushed at its end.
inline std::vector<int16_t> Resample(const std::vector<int16_t>& input, int inputRate, int outputRate)
{
    CmSwrResampler resampler(inputRate, outputRate);
    std::vector<int16_t> output;
    resampler.Convert(input, output);
    resampler.Convert({}, output);
    return output;
}
} // namespace NmMediaProcessing::NmSwrReference
