/*
 * Converts audio buffers to a fixed channel count, sampling rate and sample precision. Resample
 * takes each buffer through 16-bit mono pieces: it changes the precision, splits the channels,
 * mixes to mono if the channel count differs, converts the rate, joins the channels and changes
 * the precision last. An empty pointer or list between these steps means that the input can still
 * be used as it is, which saves copies. The rate converters, one per target channel, are kept
 * between calls, so successive buffers of one stream belong to one object until Reset.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericAudioResampler.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "Platform/Ipp/IppiScale.h"
#include "Platform/Ipp/IppsSamples.h"
#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t InvalidTarget = ErrorCode(EmAudioResamplerErrorCode::InvalidTarget);
constexpr uint32_t UnsupportedInput = ErrorCode(EmAudioResamplerErrorCode::UnsupportedInput);

// Names the depths that may appear on either side of a change; the pairs that can really be
// converted are chosen in ChangeSamplePrecision.
bool IsConvertible(uint64_t bits)
{
    return bits == 8 || bits == 16 || bits == 24;
}

// The held 16-bit samples at an aligned address: the data itself, or a copy when a Skip of an odd
// number of bytes left the read position between two samples.
const int16_t* AlignedSamples(const CmRawAudioData& data, uint64_t count, std::vector<int16_t>& copy)
{
    // The result points into either data or copy, so both must outlive its use.
    if (reinterpret_cast<uintptr_t>(data.GetData()) % alignof(int16_t) == 0)
        return reinterpret_cast<const int16_t*>(data.GetData());
    copy.resize(count);
    std::memcpy(copy.data(), data.GetData(), count * sizeof(int16_t));
    return copy.data();
}

// Used on buffers just created here, whose read position has not been moved by a Skip.
int16_t* Samples(CmRawAudioData& data)
{
    return reinterpret_cast<int16_t*>(data.GetData());
}
} // namespace

CmGenericAudioResampler::CmGenericAudioResampler(uint64_t channels, uint64_t samplingRate, uint64_t bitsPerSample)
    : m_channels(channels)
    , m_samplingRate(samplingRate)
    , m_bitsPerSample(bitsPerSample)
{
    // Comes before any rate converter is created and before any IPP call of this class.
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    if (channels == 0)
        throw CmAudioResamplerError(QM_LOCATION, "Cannot resample to 0 channels!", InvalidTarget);
    // As many as an audio stream packet can name; each channel gets a resampler of its own.
    if (channels > 255)
        throw CmAudioResamplerError(QM_LOCATION, "Cannot resample to more than 255 channels!", InvalidTarget);
    if (samplingRate == 0)
        throw CmAudioResamplerError(QM_LOCATION, "Cannot resample to a sampling rate of 0!", InvalidTarget);
    if (samplingRate > 192000)
        throw CmAudioResamplerError(QM_LOCATION, "Cannot resample to a sampling rate above 192kHz!", InvalidTarget);
    if (samplingRate < 2800)
        throw CmAudioResamplerError(QM_LOCATION, "Cannot resample to a sampling rate below 2800Hz!", InvalidTarget);
    // Other depths are accepted here and are judged in Resample. A target of 24 bits, for
    // instance, works for 24-bit input that already has the target's channels and rate, while a
    // change from 16 to 24 bits is refused.
    if (bitsPerSample == 0)
        throw CmAudioResamplerError(QM_LOCATION, "Cannot resample to 0 bit sample precision!", InvalidTarget);
    // At least one converter exists from here on, because 0 channels were refused; NeedsResampling
    // and Resample rely on that when they call front().
    SetupRateResamplers(channels, samplingRate, samplingRate);
}

CmGenericAudioResampler::~CmGenericAudioResampler() = default;

void CmGenericAudioResampler::SetupRateResamplers(uint64_t count, uint64_t inputRate, uint64_t outputRate)
{
    m_rateResamplers.clear();
    for (uint64_t k = 0; k < count; ++k)
        m_rateResamplers.emplace_back(new CmGenericRateResampler(inputRate, outputRate));
}

// Replaces the converters, so nothing held from earlier buffers reaches the next one.
void CmGenericAudioResampler::Reset()
{
    SetupRateResamplers(m_channels, m_samplingRate, m_samplingRate);
}

// A buffer already in the target format still counts as needing work while the first converter is
// not fresh, because Resample then passes it through the converters too.
bool CmGenericAudioResampler::NeedsResampling(const CmRawAudioData& input) const
{
    return input.GetNumberOfChannels() != m_channels || input.GetSamplingRate() != m_samplingRate ||
           input.GetBitsPerSample() != m_bitsPerSample || !m_rateResamplers.front()->IsFresh();
}

void CmGenericAudioResampler::Resample(const CmRawAudioData& input, CmRawAudioData& output)
{
    // The zero tests come first since the last test divides by the channel count. Dividing the
    // limit instead of multiplying the samples keeps the check free of overflow; stereo may have
    // half of MaximumSamples in frames.
    if (input.GetNumberOfChannels() == 0 || input.GetSamplingRate() == 0 || input.GetBitsPerSample() == 0 ||
        input.GetNumberOfSamples() > CmGenericRateResampler::MaximumSamples / input.GetNumberOfChannels())
        throw CmAudioResamplerError(QM_LOCATION, "Error resampling data. The input contains an illegal value",
                                    UnsupportedInput);
    RawAudioPtr working;
    // For 16-bit input working stays empty, and the later steps read the input directly.
    ChangeSamplePrecision(input, working, 16, true);
    const RawAudioList monos = DeinterleaveChannels(input, working);

    RawAudioList list;
    // Converter k serves output channel k in each call, so the state it keeps belongs to one
    // channel.
    const auto resample = [&](size_t k, const CmRawAudioData& source)
    {
        RawAudioPtr resampled(new CmRawAudioData());
        m_rateResamplers[k]->ChangeRate(source, *resampled);
        list.push_back(resampled);
    };
    if (input.GetNumberOfChannels() != m_channels)
    {
        // A change of channel count always goes through a mono mix.
        RawAudioPtr mixed;
        // A single piece is mono input that was widened to 16 bits and needs no mixing. No pieces
        // at all means 16-bit mono input, which is then read directly.
        if (monos.size() == 1)
            mixed = monos.front();
        else if (!monos.empty())
            m_mixer.Mix(CmGenericAudioMixer::RawAudioList(monos.begin(), monos.end()), mixed);
        // Every converter gets the same mono signal, so the list has one entry per target channel.
        // Without a rate change one entry is enough, and InterleaveChannels repeats it.
        if (input.GetSamplingRate() != m_samplingRate)
            for (size_t k = 0; k < m_rateResamplers.size(); ++k)
                resample(k, mixed ? *mixed : input);
        else if (mixed)
            list.push_back(mixed);
    }
    else if (input.GetSamplingRate() != m_samplingRate || !m_rateResamplers.front()->IsFresh())
    {
        // Here the input is 16-bit mono and the target has one channel, so converter 0 is the one
        // to use.
        if (monos.empty())
            resample(0, input);
        for (size_t k = 0; k < monos.size(); ++k)
            resample(k, *monos[k]);
    }

    RawAudioPtr joined = InterleaveChannels(input, std::move(list));
    // Widening is allowed for a 16-bit target alone. If nothing was joined, the untouched input is
    // the source, so 8-bit input for an 8-bit target returns without a loss from the detour
    // through 16 bits.
    ChangeSamplePrecision(input, joined, m_bitsPerSample, m_bitsPerSample == 16);
    // The output is first touched here, so an error in any earlier step leaves it as it was.
    output = joined ? *joined : input;
}

// The holder is both source and result: if it is empty the input is read, and if the depth already
// fits it stays as it is. The flag separates the two directions, with 16 to 8 bits needing false,
// and 8 or 24 to 16 bits needing true.
void CmGenericAudioResampler::ChangeSamplePrecision(const CmRawAudioData& input, RawAudioPtr& holder,
                                                    uint64_t targetBits, bool wideningAllowed)
{
    const CmRawAudioData& source = holder ? *holder : input;
    const uint64_t sourceBits = source.GetBitsPerSample();
    if (sourceBits == targetBits)
        return;
    if (!IsConvertible(targetBits))
        throw CmAudioResamplerError(
            QM_LOCATION, "Only supports changing sample precision to 8, 16 or 24 bits per sample", UnsupportedInput);
    if (!IsConvertible(sourceBits))
        throw CmAudioResamplerError(
            QM_LOCATION, "Only supports changing sample precision from 8, 16 or 24 bits per sample", UnsupportedInput);
    // Whole sample frames only: the bytes of a partial frame at the end are dropped, so that no
    // conversion writes past the result.
    const uint64_t count = source.GetNumberOfSamples() * source.GetNumberOfChannels();
    const int length = static_cast<int>(count);
    const uint64_t resultBytes = targetBits == 8 ? count : 2 * count;
    RawAudioPtr result(
        new CmRawAudioData(source.GetNumberOfChannels(), source.GetSamplingRate(), targetBits, resultBytes));
    // The conversions write through a raw pointer, which does not move the buffer's size, so it is
    // set by hand.
    result->SetSize(resultBytes);
    if (sourceBits == 16 && targetBits == 8 && !wideningAllowed)
    {
        std::vector<int16_t> copy;
        // The samples are handled as an image one row high, with steps given in bytes: two per
        // 16-bit sample and one per 8-bit sample. The full range is mapped, -32768 to 0 and 32767
        // to 255. An empty buffer is skipped, as IPP treats a zero size as an error.
        if (count != 0)
            ippiScale_16s8u_C1R(AlignedSamples(source, count, copy), length * 2, result->GetData(), length, {length, 1},
                                ippAlgHintAccurate);
    }
    else if (sourceBits == 8 && targetBits == 16 && wideningAllowed)
    {
        if (count != 0)
            ippiScale_8u16s_C1R(source.GetData(), length, Samples(*result), length * 2, {length, 1});
    }
    else if (sourceBits == 24 && targetBits == 16 && wideningAllowed)
    {
        if (count != 0)
        {
            // Goes through 32 bits, then scales down by 2^8 with saturation: 25600 becomes 100,
            // and 8388607 stays at the 16-bit maximum of 32767.
            std::vector<int32_t> wide(count);
            ippsConvert_24s32s(source.GetData(), wide.data(), length);
            ippsConvert_32s16s_Sfs(wide.data(), Samples(*result), length, 8);
        }
    }
    else
    {
        throw CmAudioResamplerError(QM_LOCATION, "Illegal or unsupported resampling input or target bits per sample!",
                                    UnsupportedInput);
    }
    // Assigned last because source may refer to the object that holder has kept alive until now.
    holder = result;
}

CmGenericAudioResampler::RawAudioList CmGenericAudioResampler::DeinterleaveChannels(const CmRawAudioData& input,
                                                                                    const RawAudioPtr& working)
{
    const CmRawAudioData& source = working ? *working : input;
    RawAudioList monos;
    if (source.GetNumberOfChannels() == 1)
    {
        // Shares the widened buffer without a copy. An empty list tells Resample that the input
        // itself is the one mono piece.
        if (working)
            monos.push_back(working);
        return monos;
    }
    // Guards the reading as int16_t below; Resample has already brought the source to 16 bits.
    if (source.GetBitsPerSample() != 16)
        throw CmAudioResamplerError(QM_LOCATION, "Input samples must be 16 bit signed", UnsupportedInput);
    const uint64_t frames = source.GetNumberOfSamples();
    const uint64_t channels = source.GetNumberOfChannels();
    std::vector<int16_t*> targets;
    for (uint64_t k = 0; k < channels; ++k)
    {
        RawAudioPtr mono(new CmRawAudioData(1, source.GetSamplingRate(), 16, frames * 2));
        mono->SetSize(frames * 2);
        // The raw pointers stay valid because monos keeps the buffers alive.
        targets.push_back(Samples(*mono));
        monos.push_back(mono);
    }
    // With no frames the list still has one empty buffer per channel, so Resample sees the right
    // number of pieces. Otherwise stereo L0 R0 L1 R1 is split into L0 L1 and R0 R1.
    if (frames != 0)
    {
        std::vector<int16_t> copy;
        ippsDeinterleave_16s(AlignedSamples(source, frames * channels, copy), static_cast<int>(channels),
                             static_cast<int>(frames), targets.data());
    }
    return monos;
}

CmGenericAudioResampler::RawAudioPtr CmGenericAudioResampler::InterleaveChannels(const CmRawAudioData& input,
                                                                                 RawAudioList list) const
{
    if (list.empty())
    {
        // An empty list with matching channels means there is nothing to join, and the empty
        // result lets the caller use the input. Mono input at the target rate goes on to be
        // repeated in each channel.
        if (input.GetNumberOfChannels() == m_channels ||
            !(input.GetNumberOfChannels() == 1 && input.GetSamplingRate() == m_samplingRate))
            return RawAudioPtr();
        // One copy of the input is shared by all entries, which is enough because they are just
        // read.
        list.assign(m_channels, RawAudioPtr(new CmRawAudioData(input)));
    }
    else if (list.size() != m_channels)
    {
        // Repeats the mono mix: one entry for a stereo target becomes two pointers to the same
        // buffer.
        list.resize(1);
        list.resize(m_channels, list.front());
    }
    const CmRawAudioData& first = *list.front();
    // One frame count, taken from the first entry, drives the reads from all, so sizes have to
    // match; the division by two below also relies on 16-bit mono.
    for (const RawAudioPtr& entry : list)
        if (entry->GetNumberOfChannels() != 1 || entry->GetBitsPerSample() != 16 ||
            entry->GetSamplingRate() != first.GetSamplingRate() || entry->GetSize() != first.GetSize())
            throw CmAudioResamplerError(QM_LOCATION, "Input data is of different types", UnsupportedInput);

    const uint64_t frames = first.GetSize() / 2;
    RawAudioPtr joined(new CmRawAudioData(list.size(), first.GetSamplingRate(), first.GetBitsPerSample(),
                                          list.size() * first.GetSize()));
    joined->SetSize(list.size() * first.GetSize());
    if (frames != 0)
    {
        // One possible copy per channel, all created up front, so the outer vector does not grow
        // while sources points into them.
        std::vector<std::vector<int16_t>> copies(list.size());
        std::vector<const int16_t*> sources;
        for (size_t k = 0; k < list.size(); ++k)
            sources.push_back(AlignedSamples(*list[k], frames, copies[k]));
        ippsInterleave_16s(sources.data(), static_cast<int>(list.size()), static_cast<int>(frames), Samples(*joined));
    }
    return joined;
}
} // namespace NmMediaProcessing
