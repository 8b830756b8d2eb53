#include "MediaProcessing/Audio/GenericAudio/GenericAudioMixer.h"

#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmMediaProcessing
{
namespace
{
[[noreturn]] void Fail(const NmError::SmSourcePlace& place, const char* message)
{
    throw NmError::CmIntegrityError(NmError::MakeLocation(place), message, 1);
}

template <class Sample>
void MixSamples(const CmGenericAudioMixer::RawAudioList& inputs, const std::vector<double>& weights, double sum,
                uint64_t count, uint8_t* output)
{
    Sample* out = reinterpret_cast<Sample*>(output);
    for (uint64_t i = 0; i < count; ++i)
    {
        double accumulated = 0.0;
        for (size_t k = 0; k < inputs.size(); ++k)
        {
            Sample value;
            std::memcpy(&value, inputs[k]->GetData() + i * sizeof(Sample), sizeof(Sample));
            accumulated += static_cast<double>(value) * weights[k];
        }
        out[i] = static_cast<Sample>(static_cast<int32_t>(accumulated / sum));
    }
}
} // namespace

void CmGenericAudioMixer::Mix(const RawAudioList& inputs, const std::vector<double>& weights,
                              CmRawAudioData& output) const
{
    if (inputs.empty() || weights.empty())
        Fail(QM_PLACE, "Input data and input weights cannot be empty");
    if (inputs.size() != weights.size())
        Fail(QM_PLACE, "Input data and input weights have different length");
    // A missing first input is reported as a missing input before its format is read.
    if (!inputs.front())
        Fail(QM_PLACE, "All input data must be valid allocated (counted) pointers audio data");
    const CmRawAudioData& first = *inputs.front();
    if (first.GetBitsPerSample() != 8 && first.GetBitsPerSample() != 16)
        Fail(QM_PLACE, "Only mixing of either 8 or 16 bit samples is supported");
    bool aliased = false;
    for (const auto& input : inputs)
    {
        if (!input)
            Fail(QM_PLACE, "All input data must be valid allocated (counted) pointers audio data");
        if (input->GetNumberOfChannels() != first.GetNumberOfChannels() ||
            input->GetSamplingRate() != first.GetSamplingRate() ||
            input->GetBitsPerSample() != first.GetBitsPerSample() || input->GetSize() != first.GetSize() ||
            input->GetNumberOfSamples() != first.GetNumberOfSamples())
            Fail(QM_PLACE, "Input data is of different types");
        aliased = aliased || input.Get() == &output;
    }
    double sum = 0.0;
    for (double weight : weights)
    {
        if (!(weight >= 0.0 && weight <= 1.0))
            Fail(QM_PLACE, "Mixing weights must be larger or equal to 0 and less than or equal to 1");
        sum += weight;
    }
    if (sum == 0.0)
        sum = 1.0;

    // Writing into an input would overwrite samples still to be read.
    CmRawAudioData separate;
    CmRawAudioData& result = aliased ? separate : output;
    result.SetNumberOfChannels(first.GetNumberOfChannels());
    result.SetSamplingRate(first.GetSamplingRate());
    result.SetBitsPerSample(first.GetBitsPerSample());
    const uint64_t size = first.GetSize();
    result.Allocate(size);
    result.SetSize(size);
    const uint64_t count = first.GetNumberOfSamples() * first.GetNumberOfChannels();
    const bool eightBit = first.GetBitsPerSample() == 8;
    if (eightBit)
        MixSamples<uint8_t>(inputs, weights, sum, count, result.GetData());
    else
        MixSamples<int16_t>(inputs, weights, sum, count, result.GetData());
    // A trailing part of a sample frame is not mixed; it becomes silence rather than whatever
    // the buffer held.
    const uint64_t mixedBytes = count * (eightBit ? 1 : 2);
    if (size > mixedBytes)
        std::memset(result.GetData() + mixedBytes, eightBit ? 128 : 0, size - mixedBytes);
    if (aliased)
        output = separate;
}

void CmGenericAudioMixer::Mix(const RawAudioList& inputs, NmCountedPtr::CmCountedPtr<CmRawAudioData>& output) const
{
    if (!output)
        output.Reset(new CmRawAudioData());
    Mix(inputs, std::vector<double>(inputs.size(), 1.0), *output);
}
} // namespace NmMediaProcessing
