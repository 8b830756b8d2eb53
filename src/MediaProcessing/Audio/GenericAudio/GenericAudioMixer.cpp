/*
 * Averages several equally formatted audio buffers into one, with a weight for each buffer. The
 * full Mix checks its arguments first, then picks a sample codec by bit depth and runs one shared
 * loop over the interleaved samples. Nothing is written to the output until the checks have
 * passed, which is why a refused call leaves it unchanged. The second overload creates the output
 * if needed and forwards with equal weights.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericAudioMixer.h"

#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmMediaProcessing
{
namespace
{
// The place comes from the caller, so the error names the Mix call that refused the input and not
// this helper.
[[noreturn]] void Fail(const NmError::SmSourcePlace& place, const char* message)
{
    throw NmError::CmIntegrityError(NmError::MakeLocation(place), message, 1);
}

// A sample as stored: 8 bits unsigned, 16 bits signed, 24 bits signed in three bytes, least
// significant first.
template <class Sample> struct SmSampleCodec
{
    static constexpr uint64_t Bytes = sizeof(Sample);
    static double Read(const uint8_t* at)
    {
        // Copied bytewise because the read position of a buffer need not be aligned for Sample.
        Sample value;
        std::memcpy(&value, at, sizeof(Sample));
        return static_cast<double>(value);
    }
    static void Write(int32_t value, uint8_t* at)
    {
        const auto sample = static_cast<Sample>(value);
        std::memcpy(at, &sample, sizeof(Sample));
    }
};

// An empty tag: C++ has no three-byte integer, so this type just selects the specialization below.
struct SmPacked24
{
};

template <> struct SmSampleCodec<SmPacked24>
{
    static constexpr uint64_t Bytes = 3;
    static double Read(const uint8_t* at)
    {
        // For example, the bytes FF FF FF give 0x00FFFFFF; shifted up by 8 and back down as a
        // signed value, that is -1.
        const uint32_t bits = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
        // Sign-extended from bit 23.
        return static_cast<double>(static_cast<int32_t>(bits << 8) >> 8);
    }
    static void Write(int32_t value, uint8_t* at)
    {
        // The top byte is dropped without loss, since a mean of 24-bit samples fits in 24 bits.
        const auto bits = static_cast<uint32_t>(value);
        at[0] = static_cast<uint8_t>(bits);
        at[1] = static_cast<uint8_t>(bits >> 8);
        at[2] = static_cast<uint8_t>(bits >> 16);
    }
};

// Sums in double, so many loud inputs cannot overflow before the division. The cast then cuts
// toward zero: 100 and -101 with weights of 1 give -1 / 2 = -0.5, stored as 0.
template <class Sample>
void MixSamples(const CmGenericAudioMixer::RawAudioList& inputs, const std::vector<double>& weights, double sum,
                uint64_t count, uint8_t* output)
{
    using Codec = SmSampleCodec<Sample>;
    for (uint64_t i = 0; i < count; ++i)
    {
        double accumulated = 0.0;
        for (size_t k = 0; k < inputs.size(); ++k)
            accumulated += Codec::Read(inputs[k]->GetData() + i * Codec::Bytes) * weights[k];
        Codec::Write(static_cast<int32_t>(accumulated / sum), output + i * Codec::Bytes);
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
    // 24 bits as well: the Matroska export mixes at the widest of its sources.
    const uint64_t bits = first.GetBitsPerSample();
    if (bits != 8 && bits != 16 && bits != 24)
        Fail(QM_PLACE, "Only mixing of either 8 or 16 bit samples is supported");
    bool aliased = false;
    for (const auto& input : inputs)
    {
        if (!input)
            Fail(QM_PLACE, "All input data must be valid allocated (counted) pointers audio data");
        // One sample count, taken from the first input, drives the reads from all of them, so a
        // shorter input would be read past its end.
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
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(weight >= 0.0 && weight <= 1.0))
            Fail(QM_PLACE, "Mixing weights must be larger or equal to 0 and less than or equal to 1");
        sum += weight;
    }
    // With all weights 0 this avoids 0 / 0; each mixed sample then becomes 0, in 8-bit audio as
    // well.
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
    // Counts single samples across the channels. All inputs interleave alike, so equal indexes
    // belong to the same channel.
    const uint64_t count = first.GetNumberOfSamples() * first.GetNumberOfChannels();
    const bool eightBit = bits == 8;
    if (eightBit)
        MixSamples<uint8_t>(inputs, weights, sum, count, result.GetData());
    else if (bits == 16)
        MixSamples<int16_t>(inputs, weights, sum, count, result.GetData());
    else
        MixSamples<SmPacked24>(inputs, weights, sum, count, result.GetData());
    // A trailing part of a sample frame is not mixed; it becomes silence rather than whatever
    // the buffer held.
    const uint64_t mixedBytes = count * (bits / 8);
    // Three bytes of 8-bit stereo hold one frame, so two bytes are mixed and the third becomes
    // 128, the midpoint of unsigned samples.
    if (size > mixedBytes)
        std::memset(result.GetData() + mixedBytes, eightBit ? 128 : 0, size - mixedBytes);
    // All reads are finished here, so the input that doubles as the output can be replaced.
    if (aliased)
        output = separate;
}

void CmGenericAudioMixer::Mix(const RawAudioList& inputs, NmCountedPtr::CmCountedPtr<CmRawAudioData>& output) const
{
    // The other overload takes a reference, so an object has to exist before the call. Equal
    // weights of 1 make the result the plain mean: 100 and 300 give 200.
    if (!output)
        output.Reset(new CmRawAudioData());
    Mix(inputs, std::vector<double>(inputs.size(), 1.0), *output);
}
} // namespace NmMediaProcessing
