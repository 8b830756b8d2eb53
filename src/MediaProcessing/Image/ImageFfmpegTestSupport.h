#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    const std::string output = NmTestSupport::CommandOutput(command, &status);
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
    const std::string output = NmTestSupport::CommandOutput(command, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    std::ifstream in(directory / "out", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace NmMediaProcessing::NmFfmpegTest
