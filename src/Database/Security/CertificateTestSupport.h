/*
 * Lets tests compare results with those of an independent Python script. Requests go through a
 * temporary file to the script's standard input and its output comes back as lines; the two hex
 * helpers turn binary values into text that fits on such a line, and back.
 */
#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace NmDatabase::NmSecurityTest
{
inline std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: a negative char would give a negative index. Byte 0xAF gives 'a'
    // from the high half and 'f' from the low.
    for (const unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

inline std::string BytesOfHex(const std::string& hex)
{
    std::string bytes;
    // Written as i + 1 < size so that an empty text cannot wrap around; an odd last digit is
    // dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The answer lines of a reference script of testdata/security (hashlib and python's
// cryptography) to `requests`, one request a line.
inline std::vector<std::string> ReferenceAnswers(const std::vector<std::string>& requests,
                                                 const std::string& name = "certificate_reference.py")
{
    const NmTestSupport::CmTempDirectory directory;
    const std::string input = directory / "requests";
    {
        // The inner block closes the file, which flushes it before the script reads it.
        std::ofstream file(input);
        for (const std::string& request : requests)
            file << request << '\n';
    }
    const std::string script = (NmTestSupport::SourceDirectory() / "testdata/security" / name).string();
    int status = -1;
    const std::string output = NmTestSupport::CommandOutput(
        "/usr/bin/python3 -W ignore " + NmTestSupport::ShellQuoted(script) + " < " + NmTestSupport::ShellQuoted(input),
        &status);
    // Does not end the test on failure, so callers may receive fewer answers than requests and
    // should check the count before indexing.
    EXPECT_EQ(0, status) << output;
    std::vector<std::string> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        answers.push_back(line);
    return answers;
}
} // namespace NmDatabase::NmSecurityTest
