/*
 * Checks the mixer on small hand-computed buffers, on refused arguments and against ffmpeg's own
 * mix. Helpers build counted buffers from sample lists and turn results back into samples or
 * bytes, so most checks compare plain vectors. The tables cover 8, 16 and 24 bits, and separate
 * tests cover partial frames and an output that is also an input. The last test runs the ffmpeg
 * command and fails if that command does.
 */
#include "MediaProcessing/Audio/GenericAudio/GenericAudioMixer.h"

#include "MediaProcessing/Audio/GenericAudio/AudioFfmpegTestSupport.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using NmMediaProcessing::CmGenericAudioMixer;
using NmMediaProcessing::CmRawAudioData;

namespace
{
using Input = NmCountedPtr::CmCountedPtr<const CmRawAudioData>;

// The list holds interleaved samples, not frames: {10, -10} with 2 channels is one frame. The
// buffer is filled through the raw pointer first, because Input gives const access.
Input Samples16(const std::vector<int16_t>& samples, uint64_t channels = 1, uint64_t rate = 8000)
{
    auto* data = new CmRawAudioData(channels, rate, 16);
    data->Append(samples.data(), samples.size() * 2);
    return Input(data);
}

// Signed 24-bit samples, three bytes each, least significant first.
std::vector<uint8_t> Bytes24(const std::vector<int32_t>& samples)
{
    std::vector<uint8_t> bytes;
    // The cast to unsigned keeps the two's complement bits, so -5 becomes the bytes FB FF FF.
    for (const int32_t sample : samples)
        for (int shift = 0; shift < 24; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(sample) >> shift));
    return bytes;
}

// The rate is fixed at 48000 here and at 8000 in Samples8; inputs mixed together must come from
// helpers that agree.
Input Samples24(const std::vector<int32_t>& samples, uint64_t channels = 1)
{
    auto* data = new CmRawAudioData(channels, 48000, 24);
    const std::vector<uint8_t> bytes = Bytes24(samples);
    data->Append(bytes.data(), bytes.size());
    return Input(data);
}

// Samples are unsigned with 128 as the midpoint, so 0 is the lowest value and not silence.
Input Samples8(const std::vector<uint8_t>& samples, uint64_t channels = 1)
{
    auto* data = new CmRawAudioData(channels, 8000, 8);
    data->Append(samples.data(), samples.size());
    return Input(data);
}

// Copies the bytes out, which works at any read position; an odd last byte is left out by the
// division.
std::vector<int16_t> As16(const CmRawAudioData& data)
{
    std::vector<int16_t> samples(data.GetSize() / 2);
    std::memcpy(samples.data(), data.GetData(), samples.size() * 2);
    return samples;
}

// Takes the held bytes as they are, including those of a partial last frame, which As16 could
// miss.
std::vector<uint8_t> Bytes(const CmRawAudioData& data)
{
    return std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize());
}
} // namespace

// The expected values can be traced by hand. Unequal weights give 0.25 x 1000 + 0.75 x 2000 = 1750
// and -250 + 2250 = 2000. Three inputs of 3, 4 and -8 at weight 0.5 sum to -0.5, and divided by
// 1.5 that is about -0.33, hence 0. In 24 bits, (70000 - 1) / 2 = 34999.5 is cut to 34999.
TEST(GenericAudioMixer, GivesTheWeightedMeanTruncatedTowardZero)
{
    struct SmCase
    {
        const char* name;
        std::vector<Input> inputs;
        std::vector<double> weights;
        std::vector<uint8_t> bytes;
    };
    // Lays the samples out in the machine's order, the same way Samples16 hands them to the
    // buffer, so both sides compare bytewise.
    const auto bytes16 = [](const std::vector<int16_t>& samples)
    {
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return bytes;
    };
    // The 8-bit case has 127.5 cut to 127, and the extremes of the 16- and 24-bit ranges show that
    // nothing wraps or loses its sign.
    const SmCase cases[] = {
        {"-0.5 truncates to 0", {Samples16({100, -100}), Samples16({-101, 101})}, {1.0, 1.0}, bytes16({0, 0})},
        {"8 bit 0 and 255", {Samples8({0, 255}), Samples8({255, 255})}, {0.5, 0.5}, {127, 255}},
        {"all weights 0", {Samples8({200}), Samples8({100})}, {0.0, 0.0}, {0}},
        {"one input", {Samples16({-32768, 1, 32767})}, {1.0}, bytes16({-32768, 1, 32767})},
        {"unequal weights", {Samples16({1000, -1000}), Samples16({2000, 3000})}, {0.25, 0.75}, bytes16({1750, 2000})},
        {"three inputs", {Samples16({3}), Samples16({4}), Samples16({-8})}, {0.5, 0.5, 0.5}, bytes16({0})},
        {"channel by channel", {Samples16({10, -10}, 2), Samples16({20, -30}, 2)}, {1.0, 1.0}, bytes16({15, -20})},
        // 24 bits, as the Matroska export mixes when one of its sources has them.
        {"24 bit",
         {Samples24({8388607, -8388608, 100, -5, 70000}, 1), Samples24({-8388608, -8388608, -101, 5, -1}, 1)},
         {1.0, 1.0},
         Bytes24({0, -8388608, 0, 0, 34999})},
        {"24 bit, unequal weights",
         {Samples24({-3000000, 4}), Samples24({1000000, 8})},
         {0.75, 0.25},
         Bytes24({-2000000, 5})},
    };
    for (const SmCase& c : cases)
    {
        CmRawAudioData output;
        CmGenericAudioMixer().Mix(c.inputs, c.weights, output);
        // Comparing whole byte vectors checks the length of the output along with its content.
        EXPECT_EQ(c.bytes, Bytes(output)) << c.name;
        EXPECT_EQ(c.inputs.front()->GetNumberOfChannels(), output.GetNumberOfChannels()) << c.name;
        EXPECT_EQ(c.inputs.front()->GetBitsPerSample(), output.GetBitsPerSample()) << c.name;
        EXPECT_EQ(c.inputs.front()->GetSamplingRate(), output.GetSamplingRate()) << c.name;
    }
}

// Also pins the order of the checks, because some cases break two rules at once: one input with no
// weights is reported as empty and not as a different length.
TEST(GenericAudioMixer, RefusesInputsItCannotMixAndLeavesTheOutputAlone)
{
    const Input a = Samples16({1, 2});
    struct SmCase
    {
        std::vector<Input> inputs;
        std::vector<double> weights;
        const char* message;
    };
    // The mismatch cases change one property where possible. Four 8-bit samples occupy the same 4
    // bytes as the two 16-bit samples of a, so equal byte size alone must not pass; two stereo
    // samples likewise match in size but not in channels. The missing input is tried in first and
    // second place, since the first one is also the source of the reference format.
    const SmCase cases[] = {
        {{}, {}, "Input data and input weights cannot be empty"},
        {{a}, {}, "Input data and input weights cannot be empty"},
        {{a, a}, {1.0}, "Input data and input weights have different length"},
        {{Input(new CmRawAudioData(1, 8000, 32))}, {1.0}, "Only mixing of either 8 or 16 bit samples is supported"},
        {{Input(new CmRawAudioData(1, 8000, 12))}, {1.0}, "Only mixing of either 8 or 16 bit samples is supported"},
        {{a, Input()}, {1.0, 1.0}, "All input data must be valid allocated (counted) pointers audio data"},
        {{Input(), a}, {1.0, 1.0}, "All input data must be valid allocated (counted) pointers audio data"},
        {{a, Samples16({1, 2, 3})}, {1.0, 1.0}, "Input data is of different types"},
        {{a, Samples16({1, 2}, 1, 16000)}, {1.0, 1.0}, "Input data is of different types"},
        {{a, Samples16({1, 2}, 2)}, {1.0, 1.0}, "Input data is of different types"},
        {{a, Samples8({1, 2, 3, 4})}, {1.0, 1.0}, "Input data is of different types"},
        {{a, a}, {1.5, 1.0}, "Mixing weights must be larger or equal to 0 and less than or equal to 1"},
        {{a, a}, {1.0, -0.1}, "Mixing weights must be larger or equal to 0 and less than or equal to 1"},
        {{a},
         {std::numeric_limits<double>::quiet_NaN()},
         "Mixing weights must be larger or equal to 0 and less than or equal to 1"},
    };
    for (const SmCase& c : cases)
    {
        // Starts with a format and content unlike those of the inputs, so that any early write
        // would show in the checks after the call.
        CmRawAudioData output(2, 44100, 8);
        output.Append("\x05\x06", 2);
        try
        {
            CmGenericAudioMixer().Mix(c.inputs, c.weights, output);
            // Reached if Mix returns normally; without it a wrongly accepted input could pass
            // unnoticed.
            ADD_FAILURE() << "mixed: " << c.message;
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_EQ(c.message, error.GetMessage());
            EXPECT_EQ(1, error.GetErrorCode());
            // The location must name Mix itself, which holds because the place is captured at the
            // call of the throwing helper.
            EXPECT_NE(std::string::npos, error.GetLocation().find("NmMediaProcessing::CmGenericAudioMixer::Mix"));
        }
        EXPECT_EQ((std::vector<uint8_t>{5, 6}), Bytes(output)) << c.message;
        EXPECT_EQ(44100u, output.GetSamplingRate());
    }
}

// Had the last bytes been mixed, 99 and 77 would give 88 in the 8-bit case; the expected 128 and 0
// are the silence values of unsigned and signed samples.
TEST(GenericAudioMixer, FillsAPartialTrailingFrameWithSilence)
{
    // Stereo 8-bit with one byte beyond the last whole frame, and mono 16-bit with one byte beyond.
    struct SmCase
    {
        uint64_t bits;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
        std::vector<uint8_t> mixed;
    };
    const SmCase cases[] = {
        {8, {10, 20, 99}, {30, 40, 77}, {20, 30, 128}},
        {16, {10, 0, 20, 0, 99}, {30, 0, 40, 0, 77}, {20, 0, 30, 0, 0}},
    };
    for (const SmCase& c : cases)
    {
        // 8-bit mono cannot have a partial frame, as each byte is a whole one, so that case uses
        // stereo. Both layouts then hold two whole samples plus one spare byte.
        const uint64_t channels = c.bits == 8 ? 2 : 1;
        auto* first = new CmRawAudioData(channels, 8000, c.bits);
        first->Append(c.first.data(), c.first.size());
        auto* second = new CmRawAudioData(channels, 8000, c.bits);
        second->Append(c.second.data(), c.second.size());
        // The output's old buffer is large enough and is reused, with stale bytes in it.
        CmRawAudioData output(1, 8000, 8);
        // A byte left over from before would show up as 0xaa, which neither expected result
        // contains.
        output.Append(std::vector<uint8_t>(8, 0xaa).data(), 8);
        CmGenericAudioMixer().Mix({Input(first), Input(second)}, {1.0, 1.0}, output);
        EXPECT_EQ(c.mixed, Bytes(output)) << c.bits;
    }
}

// Covers both sources of an output object: an empty pointer that Mix must fill, and one that
// already refers to an input. The first part also truncates, as (7 + 8) / 2 = 7.5 becomes 7.
TEST(GenericAudioMixer, MixesIntoANewOrAnInputObject)
{
    CmGenericAudioMixer mixer;
    NmCountedPtr::CmCountedPtr<CmRawAudioData> output;
    mixer.Mix({Samples16({100, 7}), Samples16({300, 8})}, output);
    ASSERT_TRUE(output);
    EXPECT_EQ((std::vector<int16_t>{200, 7}), As16(*output));

    // The output may be one of the inputs; every sample is read before it is overwritten.
    NmCountedPtr::CmCountedPtr<CmRawAudioData> shared(new CmRawAudioData(1, 8000, 16));
    const std::vector<int16_t> samples = {1000, 2000, 3000};
    shared->Append(samples.data(), 6);
    // Moves the read position past 1000, so mixing has to start at 2000. Two samples remain,
    // matching the second input: (2000 + 0) / 2 = 1000 and (3000 - 1000) / 2 = 1000.
    shared->Skip(2);
    // A second pointer to the same object, so Mix gets an output whose address equals that of its
    // first input.
    NmCountedPtr::CmCountedPtr<CmRawAudioData> same = shared;
    mixer.Mix({Input(shared), Samples16({0, -1000})}, same);
    // Read through the original pointer, which proves that the shared object itself was rewritten
    // and not replaced by a new one.
    EXPECT_EQ((std::vector<int16_t>{1000, 1000}), As16(*shared));
}

// Compares many full-range samples with an independent mixer, where the tables above use few and
// chosen ones.
TEST(GenericAudioMixer, AgreesWithTheMixOfFfmpeg)
{
    // A fixed seed repeats the same signals on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    // Covers the whole 16-bit range, so many plain sums of two samples would not fit in 16 bits
    // before they are halved.
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<int16_t> a(4000), b(4000);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = static_cast<int16_t>(sample(random));
        b[i] = static_cast<int16_t>(sample(random));
    }
    CmRawAudioData output;
    CmGenericAudioMixer().Mix({Samples16(a), Samples16(b)}, {0.5, 0.5}, output);
    // With normalize=1, amix scales its two inputs by half each, which matches weights of 0.5 and
    // 0.5.
    const std::vector<int16_t> reference =
        NmMediaProcessing::NmAudioFfmpegTest::Filter({a, b}, 8000, "[0:a][1:a]amix=inputs=2:normalize=1");
    // Stops the test on a different length, because the loop below indexes the reference by the
    // size of a.
    ASSERT_EQ(a.size(), reference.size());
    const std::vector<int16_t> mixed = As16(output);
    // ffmpeg rounds the mean where the mixer truncates it.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_LE(std::abs(mixed[i] - reference[i]), 1) << i << ": " << a[i] << " + " << b[i];
}
