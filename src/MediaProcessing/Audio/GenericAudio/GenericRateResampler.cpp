/*
 * Runs IPP's polyphase filter over a stream that arrives in pieces. ChangeRate chooses between a
 * plain copy, a flush followed by a new start, and a direct run. ResampleRate lays history and new
 * input into one work buffer, filters the part that has enough right context and keeps the rest.
 * m_time, m_lastRead and m_history describe one state and must change together: the first two are
 * positions in a work buffer whose first 129 samples are left context, and m_fresh tells whether
 * the history counts.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericRateResampler.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "Platform/Ipp/IppMemory.h"
#include "Platform/Ipp/IppsResamplePolyphase.h"
#include "Primitives/Common/Location.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace NmMediaProcessing
{
namespace
{
constexpr int FilterLength = 256;
constexpr float RollOff = 0.95f;
constexpr float KaiserAlpha = 9.0f;
constexpr float Normalisation = 0.98f;
constexpr uint32_t UnsupportedInput = ErrorCode(EmAudioResamplerErrorCode::UnsupportedInput);
constexpr uint32_t SetupFailed = ErrorCode(EmAudioResamplerErrorCode::SetupFailed);
constexpr const char* Not16Bit = "Input samples must be 16 bit signed";
} // namespace

void CmGenericRateResampler::SmStateDeleter::operator()(IppsResamplingPolyphaseFixed_16s* state) const
{
    ippsFree(state);
}

void CmGenericRateResampler::SmSamplesDeleter::operator()(int16_t* samples) const
{
    ippsFree(samples);
}

CmGenericRateResampler::CmGenericRateResampler(uint64_t inputRate, uint64_t outputRate)
    : m_inputRate(inputRate)
    , m_outputRate(outputRate)
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    InitResamplerState(inputRate, outputRate);
    // Room for 129 samples left of the next position and up to 129 that still wait for right
    // context.
    m_history = NewSamples(2 * HistoryLength);
}

CmGenericRateResampler::~CmGenericRateResampler() = default;

CmGenericRateResampler::SamplesPtr CmGenericRateResampler::NewSamples(uint64_t count)
{
    if (count > INT_MAX / 2)
        throw std::bad_alloc();
    SamplesPtr samples(ippsMalloc_16s(static_cast<int>(count)));
    if (!samples)
        throw std::bad_alloc();
    // Callers rely on the zeros: they are the silence before a fresh stream, the silence after a
    // flushed one, and the guard samples.
    ippsZero_16s(samples.get(), static_cast<int>(count));
    return samples;
}

// The old samples stay in m_history. With m_fresh set the next call does not copy them, so the
// zeros of its work buffer take their place.
void CmGenericRateResampler::Restart()
{
    m_time = HistoryLength;
    m_lastRead = HistoryLength;
    m_fresh = true;
}

void CmGenericRateResampler::InitResamplerState(uint64_t inputRate, uint64_t outputRate)
{
    int size = 0;
    // The range check comes first because the casts to int would change larger rates. IPP reports
    // errors as negative values and warnings as positive ones, so only negative results fail.
    if (inputRate > INT_MAX || outputRate > INT_MAX ||
        ippsResamplePolyphaseFixedGetSize_16s(static_cast<int>(inputRate), static_cast<int>(outputRate), FilterLength,
                                              &size, ippAlgHintAccurate) < 0)
        throw CmAudioResamplerError(QM_LOCATION, "Failed to pre-initialize resampling state", SetupFailed);
    StatePtr state(reinterpret_cast<IppsResamplingPolyphaseFixed_16s*>(ippsMalloc_8u(size)));
    if (!state)
        throw std::bad_alloc();
    if (ippsResamplePolyphaseFixedInit_16s(static_cast<int>(inputRate), static_cast<int>(outputRate), FilterLength,
                                           RollOff, KaiserAlpha, state.get(), ippAlgHintAccurate) < 0)
        throw CmAudioResamplerError(QM_LOCATION, "Failed to initialize resampling filter state", SetupFailed);
    m_state = std::move(state);
}

void CmGenericRateResampler::ResampleUsingResamplerState(const int16_t* source, int count, int16_t* destination,
                                                         int& produced, double& time)
{
    // A short buffer may leave no position with full right context; `produced` then keeps the
    // caller's 0 and `time` stands still.
    if (count <= 0)
        return;
    if (ippsResamplePolyphaseFixed_16s(source, count, destination, Normalisation, &time, &produced, m_state.get()) < 0)
        throw CmAudioResamplerError(QM_LOCATION, "Failed during the resampling process",
                                    ErrorCode(EmAudioResamplerErrorCode::ResamplingFailed));
}

// Both estimates add 2 samples to the product: 129 samples from 8000 to 16000 Hz give 2 * 129 + 2
// = 260. Float rounding can put the first below the second for long input, so the larger one
// counts.
uint64_t CmGenericRateResampler::OutputCapacity(uint64_t count) const
{
    const double ratio = static_cast<double>(m_outputRate) / static_cast<double>(m_inputRate);
    // Single precision as the framing states it, but never below what the positions can yield.
    const auto single = static_cast<uint64_t>(static_cast<float>(ratio) * static_cast<float>(count) + 2.0f);
    const auto exact = static_cast<uint64_t>(std::floor(ratio * static_cast<double>(count))) + 2;
    return std::max(single, exact);
}

void CmGenericRateResampler::ChangeRate(const CmRawAudioData& input, CmRawAudioData& output)
{
    // This copy comes before the checks, so a fresh resampler hands on input at the output rate
    // whatever its bits and channel count.
    if (input.GetSamplingRate() == m_outputRate && m_fresh)
    {
        output = input;
        return;
    }
    if (input.GetBitsPerSample() != 16)
        throw CmAudioResamplerError(QM_LOCATION, Not16Bit, UnsupportedInput);
    if (input.GetNumberOfChannels() >= 2)
        throw CmAudioResamplerError(QM_LOCATION, "The input must be mono", UnsupportedInput);
    if (input.GetSamplingRate() != m_inputRate && !m_fresh)
    {
        // The stream changed its rate: its tail is flushed through the old filter first.
        ResampleRate(CmRawAudioData(input.GetNumberOfChannels(), m_inputRate, input.GetBitsPerSample()), output);
        // The new start needs its own buffer, because ResampleRate overwrites its output and the
        // flushed tail must come first.
        CmRawAudioData start;
        ResampleRate(input, start);
        output.Concatenate(start);
        return;
    }
    ResampleRate(input, output);
}

void CmGenericRateResampler::ResampleRate(const CmRawAudioData& input, CmRawAudioData& output)
{
    if (input.IsEmpty() && input.GetSamplingRate() != 0 && input.GetBitsPerSample() != 0 &&
        input.GetNumberOfChannels() != 0 && m_fresh)
    {
        output.Clear();
        output.SetNumberOfChannels(input.GetNumberOfChannels());
        output.SetBitsPerSample(input.GetBitsPerSample());
        output.SetSamplingRate(m_outputRate);
        return;
    }
    if (input.GetSamplingRate() == 0 || (input.GetBuffer() == nullptr && m_fresh))
        throw CmAudioResamplerError(QM_LOCATION, Not16Bit, UnsupportedInput);
    const uint64_t count = input.GetNumberOfSamples();
    if (count > MaximumSamples)
        throw CmAudioResamplerError(QM_LOCATION, "Error resampling data. The input contains an illegal value",
                                    UnsupportedInput);
    if (input.GetSamplingRate() != m_inputRate)
    {
        // Building the filter before m_inputRate changes keeps rate and filter matched when it
        // fails. Both must be settled before OutputCapacity, which divides by m_inputRate.
        InitResamplerState(input.GetSamplingRate(), m_outputRate);
        m_inputRate = input.GetSamplingRate();
        Restart();
    }

    const int whole = static_cast<int>(m_time);
    int produced = 0;
    if (count == 0)
    {
        // The flush: the waiting history followed by silence as its right context.
        SamplesPtr work = NewSamples(1 + 3 * HistoryLength + 2);
        std::memcpy(work.get() + 1, m_history.get(),
                    static_cast<size_t>(m_lastRead - whole + HistoryLength) * sizeof(int16_t));
        output.Allocate(OutputCapacity(HistoryLength) * 2);
        ResampleUsingResamplerState(work.get() + 1, m_lastRead - whole, reinterpret_cast<int16_t*>(output.GetData()),
                                    produced, m_time);
        Restart();
    }
    else
    {
        // Guard sample, history (silence while fresh), the input, two samples of silence.
        SamplesPtr work = NewSamples(static_cast<uint64_t>(m_lastRead) + 3 + count);
        int16_t* source = work.get() + 1;
        if (!m_fresh)
            std::memcpy(source, m_history.get(), static_cast<size_t>(m_lastRead) * sizeof(int16_t));
        std::memcpy(source + m_lastRead, input.GetData(), count * sizeof(int16_t));
        output.Allocate(OutputCapacity(count) * 2);
        m_lastRead += static_cast<int32_t>(count);
        // A first buffer of 1000 samples makes m_lastRead 1129, and the filter runs over 1129 -
        // 129 - 129 = 871 of them. With 100 samples the count is -29, so nothing is produced and
        // all of them wait.
        ResampleUsingResamplerState(source, m_lastRead - whole - HistoryLength,
                                    reinterpret_cast<int16_t*>(output.GetData()), produced, m_time);
        // The samples from the next position's left context on wait for the next call; the time
        // moves with them, keeping its fraction.
        const int next = static_cast<int>(m_time);
        // If those 1000 samples leave m_time at 1000.25, `next` is 1000: 1129 - 1000 + 129 = 258
        // samples are kept from source + 871, m_lastRead becomes 258 and m_time 129.25.
        std::memcpy(m_history.get(), source + (next - HistoryLength),
                    static_cast<size_t>(m_lastRead - next + HistoryLength) * sizeof(int16_t));
        m_lastRead += HistoryLength - next;
        m_time -= next - HistoryLength;
        m_fresh = false;
    }
    output.SetNumberOfChannels(input.GetNumberOfChannels());
    output.SetBitsPerSample(input.GetBitsPerSample());
    output.SetSamplingRate(m_outputRate);
    // Cuts the allocated estimate down to the samples really written, 2 bytes each.
    output.SetSize(static_cast<uint64_t>(produced) * 2);
}
} // namespace NmMediaProcessing
