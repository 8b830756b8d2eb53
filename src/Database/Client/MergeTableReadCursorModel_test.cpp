#include "Database/Client/MergeTableReadCursor.h"

#include "TestSupport/FixtureScript.h"
#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

using namespace NmDatabase;
using NmTestSupport::CmMemoryTableReadCursor;
using NmTestSupport::SmMemoryMedia;
using NmTestSupport::SmMemoryTable;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
using slices_t = std::vector<CmTimeSlice>;

// One generated pair of tables and the timelines the model merged from them.
struct SmModelCase
{
    int m_seed = 0;
    SmMemoryTable m_tables[2];
    slices_t m_media;
    slices_t m_sequences;
    std::vector<uint64_t> m_subRecords;
};

slices_t ReadSlices(std::istringstream& in)
{
    slices_t slices;
    int64_t begin = 0, end = 0;
    while (in >> begin >> end)
        slices.emplace_back(begin, end);
    return slices;
}

std::vector<SmModelCase> ReadCases(const std::string& path)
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
        SmModelCase& current = cases.back();
        if (word == "sequence" || word == "media")
        {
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

std::string Text(const slices_t& slices)
{
    std::string text;
    for (const CmTimeSlice& slice : slices)
        text += "[" + std::to_string(slice.GetBegin().GetMilliseconds()) + "," +
                std::to_string(slice.GetEnd().GetMilliseconds()) + "] ";
    return text;
}

// The records a move may land on: where touching records share the time, either of those that
// contain it answers modes 0, 2 and 4 (which one depends on where the cursor stood).
std::vector<size_t> Acceptable(const slices_t& slices, const CmTimeStamp& time, uint32_t mode)
{
    const auto endsAlone = [&](const CmTimeSlice& slice) { return slice.GetEnd() == time && slice.GetBegin() != time; };
    std::vector<size_t> containing;
    for (size_t i = 0; i < slices.size(); ++i)
        if (slices[i].Contains(time) && !(mode == 4 && endsAlone(slices[i])))
            containing.push_back(i);
    if (mode != 1 && mode != 3 && !containing.empty())
        return containing;
    // Halfway between two records either is the nearer one.
    if (mode == 0 && containing.empty())
    {
        const std::optional<size_t> before = CmMemoryTableReadCursor::Find(slices, time, 1);
        const std::optional<size_t> after = CmMemoryTableReadCursor::Find(slices, time, 3);
        if (before && after && time - slices[*before].GetEnd() == slices[*after].GetBegin() - time)
            return {*before, *after};
    }
    // Playing on, mode 4 passes a record that only ends at the time.
    const std::optional<size_t> one = CmMemoryTableReadCursor::Find(slices, time, mode == 4 ? 3 : mode);
    return one ? std::vector<size_t>{*one} : std::vector<size_t>{};
}

// At every merged media record: the trimmed sub-record count, the record and its neighbours
// from GetRecords, the sequence around it, and none of these reads moving the position.
void ReadAlongTheMedia(const SmModelCase& test, CmMergeTableReadCursor& merged, uint32_t media, uint32_t sequence,
                       std::vector<std::string>& faults)
{
    const slices_t& expected = test.m_media;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const std::string at = "media record " + Text({expected[k]});
        if (!merged.MoveTo(media, expected[k].GetBegin(), 4) || merged.GetTimeSlice(media) != expected[k])
        {
            faults.push_back(at + "not reached");
            continue;
        }
        if (merged.GetNumberOfSubRecords(media) != test.m_subRecords[k])
            faults.push_back(at + "sub-records " + std::to_string(merged.GetNumberOfSubRecords(media)) + " model " +
                             std::to_string(test.m_subRecords[k]));
        const auto around =
            std::find_if(test.m_sequences.begin(), test.m_sequences.end(),
                         [&](const CmTimeSlice& slice)
                         { return slice.Contains(expected[k].GetBegin()) && slice.Contains(expected[k].GetEnd()); });
        // A zero-length record where two sequences touch lies in both.
        const CmTimeSlice got = merged.GetTimeSlice(sequence);
        const bool inSequence =
            got.Contains(expected[k].GetBegin()) && got.Contains(expected[k].GetEnd()) &&
            std::find(test.m_sequences.begin(), test.m_sequences.end(), got) != test.m_sequences.end();
        if (around != test.m_sequences.end() && !inSequence)
            faults.push_back(at + "sequence " + Text({got}) + "model " + Text({*around}));
        CmTimeSlice previous, next;
        std::vector<SmRecordRequest> requests = {{nullptr, &previous, &next}};
        merged.GetRecords({media}, requests);
        const std::unique_ptr<CmRecord> record(requests[0].m_record);
        // A record without sub-records, or cut inside its first, cannot be cut: it comes whole.
        const bool whole = record != nullptr && (record->GetNumberOfSubRecords() == 0 ||
                                                 record->GetSubRecords().front().GetEndTime() > expected[k].GetEnd());
        if (record == nullptr || record->GetBeginTime() != expected[k].GetBegin() ||
            (record->GetEndTime() != expected[k].GetEnd() && !whole) ||
            record->GetNumberOfSubRecords() != test.m_subRecords[k])
            faults.push_back(at + "GetRecords gave another record");
        const CmTimeSlice wantPrevious = k > 0 ? expected[k - 1] : CmTimeSlice();
        const CmTimeSlice wantNext = k + 1 < expected.size() ? expected[k + 1] : CmTimeSlice();
        if (previous != wantPrevious || next != wantNext)
            faults.push_back(at + "neighbours " + Text({previous, next}) + "model " + Text({wantPrevious, wantNext}));
        if (merged.GetTimeSlice(media) != expected[k])
            faults.push_back(at + "reading moved to " + Text({merged.GetTimeSlice(media)}));
    }
}

// Every answer of the merge cursor over one case against a scan of the model's timeline; the
// disagreements as text.
std::vector<std::string> Compare(const SmModelCase& test)
{
    std::vector<std::string> faults;
    CmMemoryTableReadCursor first(test.m_tables[0]), second(test.m_tables[1]);
    CmMergeTableReadCursor merged({&first, &second});
    const uint32_t columns[] = {merged.GetColumnId("Media"), merged.GetColumnId("Sequence")};
    for (uint32_t column : columns)
    {
        const slices_t& expected = column == columns[0] ? test.m_media : test.m_sequences;
        const std::string name = column == columns[0] ? "media" : "sequence";
        slices_t walked;
        for (bool found = merged.MoveFirst(column); found && walked.size() <= expected.size() + 2;
             found = merged.MoveNext(column))
            walked.push_back(merged.GetTimeSlice(column));
        if (walked != expected)
            faults.push_back(name + " walk " + Text(walked) + "model " + Text(expected));
        if (column == columns[0] && walked == expected)
            ReadAlongTheMedia(test, merged, columns[0], columns[1], faults);
        slices_t back;
        for (bool found = merged.MoveLast(column); found && back.size() <= expected.size() + 2;
             found = merged.MovePrevious(column))
            back.insert(back.begin(), merged.GetTimeSlice(column));
        if (back != expected)
            faults.push_back(name + " walk back " + Text(back) + "model " + Text(expected));
        std::set<int64_t> times;
        for (const CmTimeSlice& slice : expected)
            for (int64_t edge : {slice.GetBegin().GetMilliseconds(), slice.GetEnd().GetMilliseconds()})
                for (int64_t delta : {-1, 0, 1})
                    times.insert(edge + delta);
        for (int64_t time : times)
        {
            for (uint32_t mode = 0; mode <= 4; ++mode)
            {
                const std::vector<size_t> want = Acceptable(expected, CmTimeStamp(time), mode);
                const bool found = merged.MoveTo(column, CmTimeStamp(time), mode);
                const std::string got = found ? Text({merged.GetTimeSlice(column)}) : "none ";
                std::string model = want.empty() ? "none " : "";
                for (size_t index : want)
                    model += Text({expected[index]});
                bool agrees = want.empty() ? !found : false;
                for (size_t index : want)
                    agrees = agrees || got == Text({expected[index]});
                if (!agrees)
                    faults.push_back(name + " MoveTo " + std::to_string(time) + " mode " + std::to_string(mode) + ": " +
                                     got + "model " + model);
            }
        }
    }
    return faults;
}

TEST(MergeTableReadCursorModel, AgreesWithTheModelOnGeneratedPairs)
{
    NmTestSupport::CmTempDirectory folder;
    ASSERT_TRUE(NmTestSupport::FillFromFixtureScript(folder, "testdata/Database/Client/merge_model.py"));
    const std::vector<SmModelCase> cases = ReadCases((folder.Path() / "merge-cases.txt").string());
    ASSERT_GT(cases.size(), 250u);
    int failing = 0;
    for (const SmModelCase& test : cases)
    {
        std::vector<std::string> faults;
        try
        {
            faults = Compare(test);
        }
        catch (const std::exception& error)
        {
            faults.push_back(std::string("error: ") + error.what());
        }
        // The first few seeds are named, to be kept as fixed cases.
        if (!faults.empty() && ++failing <= 5)
            ADD_FAILURE() << "seed " << test.m_seed << ": " << faults.size() << " disagreements, first: " << faults[0];
    }
    EXPECT_EQ(failing, 0);
}
} // namespace
