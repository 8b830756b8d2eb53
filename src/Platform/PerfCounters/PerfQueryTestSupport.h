#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace NmTestSupport
{
// A query answer packed by python's struct from `description` (see
// testdata/perfcounters/counter-data.py); empty when the script fails.
inline std::vector<uint8_t> PythonCounterData(const std::string& description)
{
    const std::string script = (SourceDirectory() / "testdata/perfcounters/counter-data.py").string();
    int status = -1;
    const std::string hex = CommandOutput(
        NmTestSupport::PythonCommand() + " " + ShellQuoted(script) + " " + ShellQuoted(description), &status);
    EXPECT_EQ(0, status) << description;
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at + 1 < hex.size() && hex[at] != '\n'; at += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}
} // namespace NmTestSupport
