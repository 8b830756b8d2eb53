/*
 * Runs scripted samples through the concatenator and the expander and compares the described
 * output of each step. A step pairs an input list with the text expected from it, and an empty
 * text means that nothing is released yet. One transformer serves a whole script, so samples held
 * in one step can come out in a later one.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataConcatenator.h"
#include "Toolkits/MetadataSearch/Pipeline/DataExpander.h"

#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/MetadataSearch/Pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using NmTestSupport::Describe;
using NmTestSupport::Error;
using NmTestSupport::Sample;
using namespace NmToolkit;

namespace
{
// A new transformer of the class through the steps.
template <class Transformer> void RunSteps(const std::vector<NmTestSupport::SmTransformStep>& steps, const char* what)
{
    Transformer transformer;
    NmTestSupport::RunSteps(transformer, steps, what);
}

// A search result without properties, beginning and ending at the same time. Its name "p" appears
// in no expected text, because both transformers drop it.
std::shared_ptr<ImData> Plain(int64_t begin)
{
    return std::make_shared<CmSearchData>(NmTimeStamp::CmTimeStamp(begin), NmTimeStamp::CmTimeStamp(begin), "p",
                                          nullptr, nullptr);
}
} // namespace

TEST(TaskTransformers, Concatenation)
{
    // The flags after the name mark an object's first and last sample. The output runs from the
    // first begin, 10, to the last end, 31, and x3 counts the samples.
    RunSteps<CmDataConcatenator>({{{Sample(10, 12, "o", true)}, ""},
                                  {{Sample(20, 25, "o")}, ""},
                                  {{Sample(30, 31, "o", false, true)}, "10-31 o x3"}},
                                 "one object from three samples");
    // B is complete in the second step but waits, because A began earlier, at 10, and has to come
    // out first.
    RunSteps<CmDataConcatenator>({{{Sample(10, 11, "A", true)}, ""},
                                  {{Sample(15, 16, "B", true), Sample(20, 20, "B", false, true)}, ""},
                                  {{Sample(40, 41, "A", false, true)}, "10-41 A x2; 15-20 B x2"}},
                                 "B held until A finishes");
    // The joined end is the latest one seen: 30 from the second start, not 14 from the closing
    // sample.
    RunSteps<CmDataConcatenator>({{{Sample(5, 6, "lost"), Sample(10, 11, "o", true), Sample(12, 30, "o", true)}, ""},
                                  {{Sample(13, 14, "o", false, true)}, "10-30 o x3"}},
                                 "no open object, and a second start joining the open one");
    RunSteps<CmDataConcatenator>(
        {{{Sample(20, 21, "late", true), Sample(10, 11, "early", true), Sample(30, 32, "done", true, true)}, ""},
         {{nullptr}, "10-11 early x1; 20-21 late x1; 30-32 done x1; end"}},
        "the end marker releases open and finished objects by begin time");
    // The error comes out first because the object around it is complete only with the sample at
    // 13.
    RunSteps<CmDataConcatenator>(
        {{{Sample(10, 11, "o", true), Error("e"), Plain(12), Sample(13, 14, "o", false, true)}, "error e; 10-14 o x2"}},
        "an error keeps its place, other kinds are dropped");
}

TEST(TaskTransformers, Expansion)
{
    // A sample is stretched to the begin of its successor, so 10-11 becomes 10-20 once 20 is
    // known. The closing sample has no successor and keeps its own end, 31.
    RunSteps<CmDataExpander>({{{Sample(10, 11, "", true)}, ""},
                              {{Sample(20, 21)}, "10-20 "},
                              {{Sample(30, 31, "", false, true)}, "20-30 ; 30-31 "}},
                             "10, 20 and 30");
    // Both samples at 10 last until 20, the next different begin. The end marker releases "c" with
    // its own end.
    RunSteps<CmDataExpander>(
        {{{Sample(10, 11, "a", true), Sample(10, 12, "b"), Sample(20, 21, "c")}, "10-20 a; 10-20 b"},
         {{nullptr}, "20-21 c; end"}},
        "two samples at one time and the end marker");
    RunSteps<CmDataExpander>({{{Sample(5, 6, "both", true, true)}, "5-6 both"}}, "a window of one sample");
    // The stray stop takes the depth to -1, so the start at 5 only brings it back to 0 and no
    // window opens. The start at 9 raises it to 1, and output begins there.
    RunSteps<CmDataExpander>({{{Sample(1, 2, "out"), Sample(3, 4, "stop", false, true)}, ""},
                              {{Sample(5, 6, "start", true), Sample(7, 8, "inside")}, ""},
                              {{Sample(9, 10, "open", true), Sample(11, 12, "kept")}, "9-11 open"},
                              {{Sample(13, 14, "close", false, true)}, "11-13 kept; 13-14 close"}},
                             "the depth going to -1, and samples outside windows dropped");
    // The error overtakes the sample at 20, which is still waiting for its end of 30.
    RunSteps<CmDataExpander>(
        {{{Sample(20, 21, "", true), Sample(10, 11), Error("e"), Plain(25), Sample(30, 31, "", false, true)},
          "error e; 20-30 ; 30-31 "}},
        "an earlier sample dropped, an error at its place");
}
