#pragma once

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Texts checked against Python's standard library: each input travels as one line of hex
// digits, each answer comes back the same way, so any byte passes either direction.
namespace NmImageServerTest
{
inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

inline std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs `body` once per input with `x` holding the input's bytes; the body sets `out` to a list
// of bytes or str values, which come back as the answer's fields.
inline std::vector<std::vector<std::string>> AskPython(const std::string& body, const std::vector<std::string>& inputs)
{
    NmTestSupport::CmTempDirectory dir;
    {
        std::ofstream script(dir / "ask.py");
        script << "import sys, base64, json, xml.etree.ElementTree as ET\n"
                  "from urllib.parse import *\n"
                  "def h(v): return (v if isinstance(v, bytes) else str(v).encode()).hex() or '-'\n"
                  "for line in open(sys.argv[1]):\n"
                  "    x = bytes.fromhex(line.strip())\n";
        std::istringstream lines(body);
        std::string line;
        while (std::getline(lines, line))
            script << "    " << line << "\n";
        script << "    print(' '.join(h(v) for v in out))\n";
        std::ofstream input(dir / "input.txt");
        for (const std::string& text : inputs)
            input << Hex(text) << "\n";
    }
    int status = -1;
    std::istringstream output(NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                                               NmTestSupport::ShellQuoted(dir / "ask.py") + " " +
                                                               NmTestSupport::ShellQuoted(dir / "input.txt"),
                                                           &status));
    EXPECT_EQ(0, status) << NmTestSupport::PythonCommand() + " failed on the script:\n" << body;
    std::vector<std::vector<std::string>> answers;
    std::string line;
    while (std::getline(output, line))
    {
        std::vector<std::string> fields;
        std::istringstream words(line);
        std::string word;
        while (words >> word)
            fields.push_back(word == "-" ? std::string() : Unhex(word));
        answers.push_back(fields);
    }
    EXPECT_EQ(inputs.size(), answers.size());
    return answers;
}
} // namespace NmImageServerTest
