/*
 * Runs a Python script that writes cases as lines of text, and parses them into pairs of input
 * tables with the merged slices and sub-record counts expected of them. GeneratedCases builds the
 * command and hands its output file to ReadCases, which fills a case from the lines that follow
 * its case line. Text prints slices for comparisons and messages.
 */
#pragma once

#include "TestSupport/FixtureScript.h"
#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The generated pairs of tables that the merge model script writes, with the merged timelines
// the model gives for them.
namespace NmMergeModelTest
{
using slices_t = std::vector<NmTimeStamp::CmTimeSlice>;

struct SmModelCase
{
    int m_seed = 0;
    NmTestSupport::SmMemoryTable m_tables[2];
    slices_t m_media;
    slices_t m_sequences;
    std::vector<uint64_t> m_subRecords;
};

// Reads pairs until the line ends; a number left without its partner is dropped, so 5 9 12 gives
// the one slice 5 to 9.
inline slices_t ReadSlices(std::istringstream& in)
{
    slices_t slices;
    int64_t begin = 0, end = 0;
    while (in >> begin >> end)
        slices.emplace_back(begin, end);
    return slices;
}

inline std::vector<SmModelCase> ReadCases(const std::string& path)
{
    std::vector<SmModelCase> cases;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "case")
        {
            cases.emplace_back();
            in >> cases.back().m_seed;
            continue;
        }
        // A case line must come first, since back() needs an element. The reference is taken anew
        // for each line because adding a case can move the earlier ones.
        SmModelCase& current = cases.back();
        if (word == "sequence" || word == "media")
        {
            // The table number must be 0 or 1. The line "media 0 0 90 0 30 30 90" puts a record
            // from 0 to 90 into table 0, with sub-records 0 to 30 and 30 to 90.
            int table = 0;
            int64_t begin = 0, end = 0;
            in >> table >> begin >> end;
            if (word == "sequence")
                current.m_tables[table].m_sequences.emplace_back(begin, end);
            else
                current.m_tables[table].m_media.push_back({{begin, end}, ReadSlices(in)});
        }
        else if (word == "merged-media")
            current.m_media = ReadSlices(in);
        else if (word == "merged-sequences")
            current.m_sequences = ReadSlices(in);
        else if (word == "merged-sub-records")
            for (uint64_t count = 0; in >> count;)
                current.m_subRecords.push_back(count);
    }
    return cases;
}

// The cases of seeds `first` to `last` (and the seeds kept since they once disagreed, with the
// first range), made by the model script once per build.
inline std::vector<SmModelCase> GeneratedCases(int first, int last)
{
    NmTestSupport::CmTempDirectory folder;
    const std::string script = "testdata/Database/Client/merge_model.py";
    const std::string name = "cases-" + std::to_string(first) + "-" + std::to_string(last) + ".txt";
    NmTestSupport::SmCommandFiles files{{(NmTestSupport::SourceDirectory() / script).string()},
                                        {(folder.Path() / name).string()}};
    const std::string command = NmTestSupport::PythonCommand() + " '" + files.inputs.front() + "' '" +
                                files.outputs.front() + "' " + std::to_string(first) + " " + std::to_string(last);
    // Starts as a failure, so a status that is never set does not pass the check. A failed check
    // does not stop the read: a missing file then gives an empty list.
    int status = -1;
    NmTestSupport::ReferenceOutput(command, files, &status);
    EXPECT_EQ(status, 0) << command;
    return ReadCases(files.outputs.front());
}

inline std::string Text(const slices_t& slices)
{
    std::string text;
    for (const NmTimeStamp::CmTimeSlice& slice : slices)
        text += "[" + std::to_string(slice.GetBegin().GetMilliseconds()) + "," +
                std::to_string(slice.GetEnd().GetMilliseconds()) + "] ";
    return text;
}
} // namespace NmMergeModelTest
