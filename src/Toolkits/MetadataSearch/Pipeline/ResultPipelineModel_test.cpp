/*
 * Checks the result pipeline against a Python model by running both on the same random searches.
 * RandomCase scripts the calls of a search as text; the test writes all scripts to one file for
 * the model, and RunThroughLibrary replays each on a real CmQueryGroup. Both sides yield plain
 * text lines in the format set by Line, and the test compares them case by case in the order of
 * generation.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataFilter.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerNotTracked.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerTracked.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSlicer.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/MetadataSearch/Pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using NmTestSupport::Error;
using NmTestSupport::Sample;
using namespace NmToolkit;

namespace
{
// Gives the text that the model has to print for the same item. An empty name becomes "-" and a
// missing trigger time "?", so a result line keeps all its fields: a result from 10 to 20 named
// "1" with trigger time 12 reads "result 10 20 1 12".
std::string Line(const std::shared_ptr<ImData>& item)
{
    if (!item)
        return "end";
    if (IsOutOfBand(*item))
        return "error " + std::string(reinterpret_cast<const char*>(item->GetDataPointer()), item->GetDataSize());
    const auto* search = dynamic_cast<const ImSearchData*>(item.get());
    const auto* trigger = dynamic_cast<const ImUTCTimeProperty*>(item->GetProperty("TriggerTime"));
    const std::string name = search != nullptr ? search->GetText() : "?";
    return "result " + std::to_string(item->GetBeginTimeStamp()) + " " + std::to_string(item->GetEndTimeStamp()) + " " +
           (name.empty() ? "-" : name) + " " + (trigger != nullptr ? std::to_string(trigger->GetValue()) : "?");
}

// One random search: its declarations, and the calls its tasks make on the group, interleaved.
struct SmCase
{
    bool tracked = false;
    uint32_t maximum = 0;
    std::vector<std::string> declarations;
    // Each call is a line of words: "enq task begin end object", "err task text" or "leave task".
    // RunThroughLibrary parses these strings and the model reads the same ones, so a change of
    // format must be made on both sides.
    std::vector<std::string> calls;
};

// All choices come from the one generator passed in, so a case depends on the seed and on the
// cases drawn before it. Adding or moving a pick changes the cases that follow.
SmCase RandomCase(std::mt19937& random)
{
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    static const char* const properties[] = {"color", "face", "motion", "plate"};
    static const char* const objects[] = {"-", "1", "2", "3"};
    SmCase search;
    search.tracked = pick(0, 1) == 1;
    search.maximum = pick(0, 9) < 3 ? static_cast<uint32_t>(pick(0, 6)) : 1000u;
    const int count = pick(1, 4);
    // The declarations are neighbours in the list of four names: with a count of 3, `first` is 0
    // or 1, and the index stays below 4.
    const int first = pick(0, 4 - count);
    std::vector<std::vector<std::string>> perTask;
    for (int i = first; i < first + count; ++i)
    {
        const std::string task = properties[i];
        search.declarations.push_back(task);
        std::vector<std::string> calls;
        int64_t begin = pick(1, 5);
        const int results = pick(0, 7);
        for (int r = 0; r < results; ++r)
        {
            // About one result in five has zero length, the edge case where begin equals end.
            const int64_t length = pick(0, 4) == 0 ? 0 : pick(1, 12);
            calls.push_back("enq " + task + " " + std::to_string(begin) + " " + std::to_string(begin + length) + " " +
                            objects[pick(0, 3)]);
            // Begins rise strictly within a task, but by at most 6 while lengths reach 12, so
            // results of one task can overlap: 5-15 may be followed by 8-10.
            begin += pick(1, 6);
        }
        // The underscore keeps the error text a single word, because the replay reads just one
        // word for it.
        if (pick(0, 9) == 0)
            calls.push_back("err " + task + " failed_" + task);
        calls.push_back("leave " + task);
        perTask.push_back(calls);
    }
    // Merges the tasks' calls at random while keeping the order inside each task. `next` holds
    // each task's position and `left` counts the tasks with calls remaining; it starts at the
    // number of tasks because each list has at least its leave call.
    std::vector<size_t> next(perTask.size(), 0);
    for (size_t left = perTask.size(); left > 0;)
    {
        const size_t task = static_cast<size_t>(pick(0, static_cast<int>(perTask.size()) - 1));
        // A finished task may be drawn again; the draw is then repeated and `left` is not touched.
        if (next[task] == perTask[task].size())
            continue;
        search.calls.push_back(perTask[task][next[task]++]);
        left -= next[task] == perTask[task].size() ? 1 : 0;
    }
    return search;
}

// The case through the library's group and transformers: the lines its output queue receives.
std::vector<std::string> RunThroughLibrary(const SmCase& search)
{
    // The whole case is enqueued before the output is read, on one thread, so the size is far
    // above what at most 4 times 7 results need.
    auto output = std::make_shared<ResultQueue>(100'000);
    CmQueryGroup group(output, search.maximum);
    std::map<std::string, std::string> declarations;
    for (const std::string& name : search.declarations)
        declarations[name] = "declaration of " + name;
    group.AddTransformer(std::make_shared<CmDataSlicer>());
    group.AddTransformer(std::make_shared<CmDataFilter>(declarations));
    if (search.tracked)
        group.AddTransformer(std::make_shared<CmDataSequencerTracked>());
    else
        group.AddTransformer(std::make_shared<CmDataSequencerNotTracked>());
    // All tasks join before the first call is replayed, since the random merge may place one
    // task's whole list, its leave included, ahead of another's first call.
    for (const std::string& name : search.declarations)
        group.JoinGroup(name);
    for (const std::string& call : search.calls)
    {
        std::istringstream words(call);
        std::string verb, task, object, text;
        int64_t begin = 0, end = 0;
        words >> verb >> task;
        if (verb == "enq")
        {
            // "-" stands for an empty object name, which reading by words could not deliver.
            words >> begin >> end >> object;
            group.EnqueueData(task, Sample(begin, end, object == "-" ? "" : object, false, false, task));
        }
        else if (verb == "err")
        {
            words >> text;
            group.EnqueueData(task, Error(text));
        }
        else
            group.LeaveGroup(task);
    }
    // The model prints this line for each case too. It shows up a shift between the two outputs at
    // the start of a case.
    std::vector<std::string> lines{"case"};
    for (std::shared_ptr<ImData> item; output->Dequeue(item);)
        lines.push_back(Line(item));
    return lines;
}
} // namespace

// Thousands of random searches, tracked and not, through the library's pipeline and through a
// model written from the rules of the pipeline alone: the results, errors and end markers agree
// in times, names, trigger times and order.
TEST(ResultPipelineModel, AgreesOnRandomSearches)
{
    // The fixed seed repeats the same cases on each run with one standard library; another library
    // may draw different numbers, as the distribution's algorithm is not standardized.
    std::mt19937 random(20'118);
    std::vector<SmCase> cases;
    for (int i = 0; i < 3000; ++i)
        cases.push_back(RandomCase(random));

    const NmTestSupport::CmTempDirectory directory;
    std::vector<std::string> expected;
    {
        // The block ends the stream's life, which flushes and closes the file before the model
        // opens it.
        std::ofstream file(directory / "cases");
        for (const SmCase& search : cases)
        {
            file << "case " << (search.tracked ? 1 : 0) << " " << search.maximum << "\n";
            for (const std::string& name : search.declarations)
                file << "decl " << name << "\n";
            for (const std::string& call : search.calls)
                file << call << "\n";
        }
    }
    int status = 0;
    const std::string model =
        (NmTestSupport::SourceDirectory() / "testdata/MetadataSearch/result_pipeline_model.py").string();
    std::istringstream modelOutput(NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                                                    NmTestSupport::ShellQuoted(model) + " " +
                                                                    NmTestSupport::ShellQuoted(directory / "cases"),
                                                                &status));
    ASSERT_EQ(0, status) << NmTestSupport::PythonCommand() + " runs the model";
    std::vector<std::string> modelLines;
    for (std::string line; std::getline(modelOutput, line);)
        modelLines.push_back(line);

    size_t position = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::vector<std::string> lines = RunThroughLibrary(cases[i]);
        // Must come before the slice below, whose iterators would otherwise run past the end when
        // the model prints too little.
        ASSERT_LE(position + lines.size(), modelLines.size()) << "case " << i;
        const std::vector<std::string> modelled(modelLines.begin() + static_cast<std::ptrdiff_t>(position),
                                                modelLines.begin() +
                                                    static_cast<std::ptrdiff_t>(position + lines.size()));
        ASSERT_EQ(modelled, lines) << "case " << i;
        position += lines.size();
    }
    // Catches lines that the model prints after the last case has been matched.
    EXPECT_EQ(modelLines.size(), position);
    // The cases are worth their name: they make results, joined names and errors.
    const auto count = [&](const std::string& part)
    {
        return std::count_if(modelLines.begin(), modelLines.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_GT(count("result"), 2000);
    // This is the separator that CmSlicedData::GetText puts between names.
    EXPECT_GT(count(", "), 100);
    EXPECT_GT(count("error"), 100);
}
