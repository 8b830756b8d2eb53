#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Signals made and mixed by ffmpeg, the outside reference of the audio tests: 16-bit mono samples
// in the machine's (little-endian) order.
namespace NmMediaProcessing::NmAudioFfmpegTest
{
inline std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
}

inline void WriteSamples(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    for (int16_t sample : samples)
    {
        const char bytes[] = {static_cast<char>(sample & 0xff), static_cast<char>((sample >> 8) & 0xff)};
        out.write(bytes, 2);
    }
}

// Runs ffmpeg with `arguments` writing mono s16le to a file; empty (and a test failure) when it
// fails.
inline std::vector<int16_t> RunFfmpeg(const NmTestSupport::CmTempDirectory& directory, const std::string& arguments)
{
    const std::string out = directory / "out.raw";
    int status = -1;
    const std::string command = "ffmpeg -v error -y -nostdin " + arguments + " -ac 1 -f s16le -acodec pcm_s16le " +
                                NmTestSupport::ShellQuoted(out) + " 2>&1";
    // The arguments read whatever the test wrote into the folder before.
    NmTestSupport::SmCommandFiles files{{}, {out}};
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
        if (entry.path() != out)
            files.inputs.push_back(entry.path().string());
    const std::string output = NmTestSupport::ReferenceOutput(command, files, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    return ReadSamples(out);
}

// `samples` samples of the lavfi source `source` (for example "sine=frequency=1000") at `rate`,
// through the filters `filters` when given.
inline std::vector<int16_t> Lavfi(const std::string& source, int rate, int samples, const std::string& filters = "")
{
    NmTestSupport::CmTempDirectory directory;
    const std::string trim = "atrim=end_sample=" + std::to_string(samples);
    return RunFfmpeg(directory,
                     "-f lavfi -i " + NmTestSupport::ShellQuoted(source + ":sample_rate=" + std::to_string(rate)) +
                         " -af " + NmTestSupport::ShellQuoted(filters.empty() ? trim : filters + "," + trim));
}

// Mono signals at `rate` through the filter graph `graph`, which names them [0:a], [1:a], ...
inline std::vector<int16_t> Filter(const std::vector<std::vector<int16_t>>& inputs, int rate, const std::string& graph)
{
    NmTestSupport::CmTempDirectory directory;
    std::string arguments;
    for (size_t k = 0; k < inputs.size(); ++k)
    {
        const std::string path = directory / ("in" + std::to_string(k) + ".raw");
        WriteSamples(path, inputs[k]);
        arguments += " -f s16le -ar " + std::to_string(rate) + " -ac 1 -i " + NmTestSupport::ShellQuoted(path);
    }
    return RunFfmpeg(directory, arguments + " -filter_complex " + NmTestSupport::ShellQuoted(graph));
}
} // namespace NmMediaProcessing::NmAudioFfmpegTest
