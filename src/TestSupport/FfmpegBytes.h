#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace NmTestSupport
{
// What ffmpeg makes of `input` read with the options `inputOptions` (format and codec before
// -i) and written with `outputOptions`; empty and a test failure when ffmpeg fails. An empty
// input is left out, for sources such as -f lavfi.
inline std::vector<uint8_t> FfmpegBytes(const std::vector<uint8_t>& input, const std::string& inputOptions,
                                        const std::string& outputOptions)
{
    CmTempDirectory directory;
    const std::string in = directory / "in.raw";
    const std::string out = directory / "out.raw";
    SmCommandFiles files{{}, {out}};
    std::string source = inputOptions;
    if (!input.empty())
    {
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        source += " -i " + ShellQuoted(in);
        files.inputs.push_back(in);
    }
    const std::string command =
        "ffmpeg -v error -y -nostdin " + source + " " + outputOptions + " " + ShellQuoted(out) + " 2>&1";
    int status = -1;
    const std::string output = ReferenceOutput(command, files, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    std::ifstream file(out, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
} // namespace NmTestSupport
