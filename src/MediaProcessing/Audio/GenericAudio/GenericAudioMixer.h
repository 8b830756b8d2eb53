#pragma once

#include "Primitives/Common/CountedPtr.h"

#include <vector>

namespace NmMediaProcessing
{
class CmRawAudioData;

// Mixes buffers of one format, sample by sample, into their weighted mean: the resampler mixes a
// buffer's channels down to mono with it, the Matroska track mixer the audio of its sources.
// Channel c of the result mixes channel c of every input. Only 8- and 16-bit samples mix. Holds
// nothing; belongs to the thread that calls it.
class CmGenericAudioMixer
{
public:
    using RawAudioList = std::vector<NmCountedPtr::CmCountedPtr<const CmRawAudioData>>;

    virtual ~CmGenericAudioMixer() = default;

    // The weighted mean of the inputs (each weight in [0, 1]; weights summing to 0 count as a
    // sum of 1) truncated toward zero, in `output`, which takes the inputs' format and byte
    // count. Bytes behind the last whole sample frame are silence. Throws the integrity error
    // (code 1) for empty or unequal lists, inputs of other than 8 or 16 bits, a missing input,
    // inputs of different format or length, and weights out of range; `output` is then left as
    // it was. `output` may be one of the inputs.
    void Mix(const RawAudioList& inputs, const std::vector<double>& weights, CmRawAudioData& output) const;
    // The same with a weight of 1 for every input, into a new object when `output` holds none.
    void Mix(const RawAudioList& inputs, NmCountedPtr::CmCountedPtr<CmRawAudioData>& output) const;
};
} // namespace NmMediaProcessing
