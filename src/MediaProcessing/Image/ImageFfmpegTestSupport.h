#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Pictures passed through ffmpeg, the outside reference of the image tests.
namespace NmMediaProcessing::NmFfmpegTest
{
// The raw output of `ffmpeg -f rawvideo` reading `input` (`inFormat`, width x height) through
// `filter` into `outFormat`; empty when ffmpeg fails, which is reported as a test failure.
inline std::vector<uint8_t> FfmpegRaw(const std::vector<uint8_t>& input, const std::string& inFormat, uint64_t width,
                                      uint64_t height, const std::string& filter, const std::string& outFormat)
{
    NmTestSupport::CmTempDirectory directory;
    std::ofstream(directory / "in", std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    int status = -1;
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt " + inFormat + " -s " + std::to_string(width) +
                                "x" + std::to_string(height) + " -i " + NmTestSupport::ShellQuoted(directory / "in") +
                                " -vf " + NmTestSupport::ShellQuoted(filter) + " -pix_fmt " + outFormat +
                                " -f rawvideo " + NmTestSupport::ShellQuoted(directory / "out") + " 2>&1";
    const std::string output =
        NmTestSupport::ReferenceOutput(command, {{directory / "in"}, {directory / "out"}}, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    std::ifstream in(directory / "out", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A raw picture given to ffmpeg: its bytes, ffmpeg's name of their layout and the size.
struct SmFfmpegInput
{
    const std::vector<uint8_t>& bytes;
    std::string format;
    uint64_t width;
    uint64_t height;
};

// The raw output of ffmpeg's `filterGraph` over two raw pictures, [0] and [1], as `outFormat`;
// empty when ffmpeg fails, which is reported as a test failure.
inline std::vector<uint8_t> FfmpegRaw(const SmFfmpegInput& first, const SmFfmpegInput& second,
                                      const std::string& filterGraph, const std::string& outFormat)
{
    NmTestSupport::CmTempDirectory directory;
    std::string inputs;
    int index = 0;
    for (const SmFfmpegInput* input : {&first, &second})
    {
        const auto path = directory / ("in" + std::to_string(index++));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(input->bytes.data()),
                   static_cast<std::streamsize>(input->bytes.size()));
        inputs += " -f rawvideo -pix_fmt " + input->format + " -s " + std::to_string(input->width) + "x" +
                  std::to_string(input->height) + " -i " + NmTestSupport::ShellQuoted(path);
    }
    int status = -1;
    const std::string command = "ffmpeg -v error -y" + inputs + " -filter_complex " +
                                NmTestSupport::ShellQuoted(filterGraph) + " -pix_fmt " + outFormat + " -f rawvideo " +
                                NmTestSupport::ShellQuoted(directory / "out") + " 2>&1";
    const std::string output =
        NmTestSupport::ReferenceOutput(command, {{directory / "in0", directory / "in1"}, {directory / "out"}}, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    std::ifstream in(directory / "out", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first picture ffmpeg decodes from a file, as raw `outFormat`.
inline std::vector<uint8_t> FfmpegDecode(const std::string& path, const std::string& outFormat)
{
    NmTestSupport::CmTempDirectory directory;
    int status = -1;
    const std::string command = "ffmpeg -v error -y -i " + NmTestSupport::ShellQuoted(path) + " -frames:v 1 -pix_fmt " +
                                outFormat + " -f rawvideo " + NmTestSupport::ShellQuoted(directory / "out") + " 2>&1";
    const std::string output = NmTestSupport::ReferenceOutput(command, {{path}, {directory / "out"}}, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    std::ifstream in(directory / "out", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Peak signal to noise of two byte sequences of equal length, in dB (99 when equal, 0 when the
// lengths differ).
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double squares = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    return squares == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

// Largest difference of two byte sequences of equal length over [from, to); 256 when the lengths
// differ.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from = 0,
                         size_t to = SIZE_MAX)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = from; i < std::min(to, a.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}
} // namespace NmMediaProcessing::NmFfmpegTest
