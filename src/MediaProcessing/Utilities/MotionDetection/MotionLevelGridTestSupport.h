/*
 * Supplies tests with serialised grids and the outcome that reading each one should have.
 * SerializedGrids runs a Python script into a temporary directory, parses the cases.txt it leaves
 * there and loads each named file into memory. Tests can then build an SmGridOutcome from their
 * own reading and compare it with the expected one, which prints readably when the two differ.
 */
#pragma once

#include "Primitives/Common/StringUtils.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace NmMediaProcessing::NmMotionDetectionTest
{
// What reading a grid gives: its values, or the integrity error's code and message.
struct SmGridOutcome
{
    // Equality compares every field, so a failed outcome must leave the values at their defaults
    // and a good one must leave code and message at theirs.
    bool m_ok = false;
    uint64_t m_columns = 0;
    uint64_t m_rows = 0;
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    double m_sensitivity = 0.0;
    std::vector<uint64_t> m_cells;
    int32_t m_code = 0;
    std::string m_message;

    bool operator==(const SmGridOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SmGridOutcome& o)
{
    if (!o.m_ok)
        return out << "error " << o.m_code << " \"" << o.m_message << "\"";
    out << o.m_columns << "x" << o.m_rows << " of " << o.m_width << "x" << o.m_height << " at " << o.m_sensitivity
        << ":";
    for (uint64_t cell : o.m_cells)
        out << " " << cell;
    return out;
}

struct SmSerializedGrid
{
    std::vector<uint8_t> m_bytes;
    SmGridOutcome m_expected;
};

inline std::vector<uint64_t> Numbers(const std::string& text)
{
    std::vector<uint64_t> numbers;
    // std::stoull throws on text without digits, so an empty field, as for a grid without cells,
    // skips the loop and gives an empty list.
    if (!text.empty())
        for (const std::string& number : NmCommon::Split(text, " "))
            numbers.push_back(std::stoull(number));
    return numbers;
}

// The grids that testdata/MotionDetection/make_grids.py packs with struct and zlib, by file
// name, with what its cases.txt says reading them gives. Made once per test executable.
inline const std::map<std::string, SmSerializedGrid>& SerializedGrids()
{
    static const std::map<std::string, SmSerializedGrid> grids = []
    {
        // Lives only while the lambda runs, so everything needed later is read into the map before
        // it returns.
        NmTestSupport::CmTempDirectory directory;
        const std::string script =
            (NmTestSupport::SourceDirectory() / "testdata/MotionDetection/make_grids.py").string();
        const std::string command = NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                    NmTestSupport::ShellQuoted(directory.Path().string());
        // Starts as a failure, so a status that is never filled in does not pass for success.
        int status = -1;
        NmTestSupport::ReferenceOutput(command, {{script}, {directory.Path().string()}}, &status);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(0, status) << command;
        std::map<std::string, SmSerializedGrid> read;
        std::ifstream cases(directory / "cases.txt");
        for (std::string line; std::getline(cases, line);)
        {
            // Tab-separated: file name, then "ok" with columns, rows, width, height, stored
            // sensitivity and cells, or another word with code and message. A line with too few
            // fields makes at() throw.
            const std::vector<std::string> f = NmCommon::Split(line, "\t");
            SmSerializedGrid& grid = read[f.at(0)];
            std::ifstream in(directory / f[0], std::ios::binary);
            grid.m_bytes.assign(std::istreambuf_iterator<char>(in), {});
            SmGridOutcome& e = grid.m_expected;
            e.m_ok = f.at(1) == "ok";
            if (e.m_ok)
            {
                e.m_columns = std::stoull(f.at(2));
                e.m_rows = std::stoull(f.at(3));
                e.m_width = std::stoull(f.at(4));
                e.m_height = std::stoull(f.at(5));
                // The file holds the stored integer: 32767 becomes 32767 / 65535.0, slightly below
                // 0.5. The comparison is exact, so the reader has to arrive at the same double.
                e.m_sensitivity = std::stoull(f.at(6)) / 65535.0;
                e.m_cells = Numbers(f.at(7));
            }
            else
            {
                e.m_code = std::stoi(f.at(2));
                // The message may be missing, which means an empty one.
                e.m_message = f.size() > 3 ? f[3] : "";
            }
        }
        // Without this, a test that loops over an empty map would pass having checked nothing.
        EXPECT_FALSE(read.empty());
        return read;
    }();
    return grids;
}
} // namespace NmMediaProcessing::NmMotionDetectionTest
