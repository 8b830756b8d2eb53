/*
 * Supplies the tests with reference packets built outside the C++ code. The first GoldenPacket
 * call runs the Python script into a temporary directory and loads each file it wrote into a
 * static map; later calls only look up by name.
 */
#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace NmGenericByteDataTest
{
// Milliseconds since 1970; the tests expect these times in the reference packets.
constexpr int64_t kT1 = 1700000000123;
constexpr int64_t kT2 = 1700000000456;

// The reference packets that testdata/GenericByteData/make_packets.py lays out with Python's
// struct module, generated once per test executable.
inline const std::vector<uint8_t>& GoldenPacket(const std::string& name)
{
    static const std::map<std::string, std::vector<uint8_t>> packets = []
    {
        NmTestSupport::CmTempDirectory directory;
        const std::string script =
            (NmTestSupport::SourceDirectory() / "testdata/GenericByteData/make_packets.py").string();
        const std::string command =
            NmTestSupport::PythonCommand() + " '" + script + "' '" + directory.Path().string() + "'";
        // Not 0, so a status that is never filled in fails the check below.
        int status = -1;
        NmTestSupport::ReferenceOutput(command, {{script}, {directory.Path().string()}}, &status);
        EXPECT_EQ(status, 0) << command;
        std::map<std::string, std::vector<uint8_t>> read;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            // The key is the file name without its extension. The bytes are copied, since the
            // directory object ends with this lambda.
            read[entry.path().stem().string()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_FALSE(read.empty()) << command;
        return read;
    }();
    // An unknown name throws std::out_of_range.
    return packets.at(name);
}
} // namespace NmGenericByteDataTest
