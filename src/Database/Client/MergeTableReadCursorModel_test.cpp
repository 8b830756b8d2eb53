// The merge table read cursor against a model of the merged timeline written from the rules
// alone (testdata/Database/Client/merge_model.py), over generated pairs of tables: through
// memory cursors that answer as the server's do, and through real tables on the client road.
#include "Database/Client/MergeModelTestSupport.h"
#include "Database/Client/MergeTableReadCursor.h"
#include "Database/Client/MergeTableReadCursorContext.h"
#include "Database/Client/RecordedTablesTestSupport.h"

#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/UncountedTableReadCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

using namespace NmDatabase;
using NmMergeModelTest::slices_t;
using NmMergeModelTest::SmModelCase;
using NmMergeModelTest::Text;
using NmTestSupport::CmMemoryTableReadCursor;
using NmTestSupport::CmUncountedTableReadCursor;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
// A merged cursor with the merged ids of its media and sequence columns.
struct SmMergedColumns
{
    NmInterface::ImTableReadCursor& m_cursor;
    uint32_t m_media;
    uint32_t m_sequence;
};

// The records a move may land on. Where touching records share the time, either of those that
// contain it answers modes 0, 2 and 4: the rules say "the record containing the time", and both
// do. Halfway between two records either is the nearer one. Otherwise exactly one.
std::vector<size_t> Acceptable(const slices_t& slices, const CmTimeStamp& time, uint32_t mode)
{
    const auto endsAlone = [&](const CmTimeSlice& slice) { return slice.GetEnd() == time && slice.GetBegin() != time; };
    std::vector<size_t> containing;
    for (size_t i = 0; i < slices.size(); ++i)
        if (slices[i].Contains(time) && !(mode == 4 && endsAlone(slices[i])))
            containing.push_back(i);
    if (mode != 1 && mode != 3 && !containing.empty())
        return containing;
    std::optional<size_t> before, after;
    for (size_t i = 0; i < slices.size(); ++i)
    {
        if (slices[i].GetEnd() <= time && slices[i].GetBegin() != time)
            before = i;
        if (!after && time < slices[i].GetBegin())
            after = i;
    }
    switch (mode)
    {
    case 1: return before ? std::vector<size_t>{*before} : std::vector<size_t>{};
    case 2: return before && slices[*before].GetEnd() < time ? std::vector<size_t>{*before} : std::vector<size_t>{};
    case 3:
    case 4: return after ? std::vector<size_t>{*after} : std::vector<size_t>{};
    default: break;
    }
    std::vector<size_t> nearest;
    if (before && (!after || time - slices[*before].GetEnd() <= slices[*after].GetBegin() - time))
        nearest.push_back(*before);
    if (after && (!before || slices[*after].GetBegin() - time <= time - slices[*before].GetEnd()))
        nearest.push_back(*after);
    return nearest;
}

// At every merged media record: the trimmed sub-record count, the record and its neighbours
// from GetRecords, the sequence around it, and none of these reads moving the position.
void ReadAlongTheMedia(const SmModelCase& test, SmMergedColumns& merged, std::vector<std::string>& faults)
{
    NmInterface::ImTableReadCursor& cursor = merged.m_cursor;
    const slices_t& expected = test.m_media;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const std::string at = "media record " + Text({expected[k]});
        if (!cursor.MoveTo(merged.m_media, expected[k].GetBegin(), 4) ||
            cursor.GetTimeSlice(merged.m_media) != expected[k])
        {
            faults.push_back(at + "not reached");
            continue;
        }
        if (cursor.GetNumberOfSubRecords(merged.m_media) != test.m_subRecords[k])
            faults.push_back(at + "sub-records " + std::to_string(cursor.GetNumberOfSubRecords(merged.m_media)) +
                             " model " + std::to_string(test.m_subRecords[k]));
        const auto around =
            std::find_if(test.m_sequences.begin(), test.m_sequences.end(),
                         [&](const CmTimeSlice& slice)
                         { return slice.Contains(expected[k].GetBegin()) && slice.Contains(expected[k].GetEnd()); });
        // A zero-length record where two sequences touch lies in both.
        const CmTimeSlice got = cursor.GetTimeSlice(merged.m_sequence);
        const bool inSequence =
            got.Contains(expected[k].GetBegin()) && got.Contains(expected[k].GetEnd()) &&
            std::find(test.m_sequences.begin(), test.m_sequences.end(), got) != test.m_sequences.end();
        if (around != test.m_sequences.end() && !inSequence)
            faults.push_back(at + "sequence " + Text({got}) + "model " + Text({*around}));
        CmTimeSlice previous, next;
        std::vector<SmRecordRequest> requests = {{nullptr, &previous, &next}};
        cursor.GetRecords({merged.m_media}, requests);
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
        if (cursor.GetTimeSlice(merged.m_media) != expected[k])
            faults.push_back(at + "reading moved to " + Text({cursor.GetTimeSlice(merged.m_media)}));
    }
}

// A read with neighbours where the cursor stands, which the model places at its record k.
void ReadWithNeighbours(SmMergedColumns& merged, const slices_t& expected, size_t k, const std::string& at,
                        std::vector<std::string>& faults)
{
    CmTimeSlice previous, next;
    std::vector<SmRecordRequest> requests = {{nullptr, &previous, &next}};
    merged.m_cursor.GetRecords({merged.m_media}, requests);
    const std::unique_ptr<CmRecord> record(requests[0].m_record);
    const CmTimeSlice wantPrevious = k > 0 ? expected[k - 1] : CmTimeSlice();
    const CmTimeSlice wantNext = k + 1 < expected.size() ? expected[k + 1] : CmTimeSlice();
    if (record == nullptr || record->GetBeginTime() != expected[k].GetBegin())
        faults.push_back(at + "GetRecords gave another record");
    if (previous != wantPrevious || next != wantNext)
        faults.push_back(at + "neighbours " + Text({previous, next}) + "model " + Text({wantPrevious, wantNext}));
}

// Playback: from the first merged media record on, each record read with its neighbours, then
// a step to the next; the neighbours a read reports are those of the model.
void PlayAlongTheMedia(const SmModelCase& test, SmMergedColumns& merged, std::vector<std::string>& faults)
{
    NmInterface::ImTableReadCursor& cursor = merged.m_cursor;
    const slices_t& expected = test.m_media;
    size_t k = 0;
    for (bool found = cursor.MoveFirst(merged.m_media); found && k < expected.size();
         found = cursor.MoveNext(merged.m_media), ++k)
    {
        ReadWithNeighbours(merged, expected, k, "played media record " + Text({expected[k]}), faults);
    }
    if (k != expected.size())
        faults.push_back("playback ended after " + std::to_string(k) + " records");
}

// Playback that looks back: at each record, after a read with its neighbours, a step on, a read
// there, a step back and a read where it came from; each read gives the model's record and
// neighbours.
void PlayOnAndBack(const SmModelCase& test, SmMergedColumns& merged, std::vector<std::string>& faults)
{
    NmInterface::ImTableReadCursor& cursor = merged.m_cursor;
    const slices_t& expected = test.m_media;
    const auto read = [&](size_t k, const std::string& at) { ReadWithNeighbours(merged, expected, k, at, faults); };
    if (expected.empty() || !cursor.MoveFirst(merged.m_media))
        return;
    for (size_t k = 0; k + 1 < expected.size(); ++k)
    {
        const std::string at = "media record " + Text({expected[k]});
        read(k, at);
        if (!cursor.MoveNext(merged.m_media))
        {
            faults.push_back(at + "no step on");
            return;
        }
        read(k + 1, std::string(at).append("stepped on: "));
        if (!cursor.MovePrevious(merged.m_media))
        {
            faults.push_back(at + "no step back");
            return;
        }
        read(k, std::string(at).append("stepped back: "));
        if (!cursor.MoveNext(merged.m_media))
        {
            faults.push_back(at + "no step on again");
            return;
        }
    }
}

// Every answer of the merged cursor over one case against a scan of the model's timeline; the
// disagreements as text.
std::vector<std::string> Compare(const SmModelCase& test, SmMergedColumns& merged)
{
    NmInterface::ImTableReadCursor& cursor = merged.m_cursor;
    std::vector<std::string> faults;
    for (uint32_t column : {merged.m_media, merged.m_sequence})
    {
        const bool media = column == merged.m_media;
        const slices_t& expected = media ? test.m_media : test.m_sequences;
        const std::string name = media ? "media" : "sequence";
        slices_t walked;
        for (bool found = cursor.MoveFirst(column); found && walked.size() <= expected.size() + 2;
             found = cursor.MoveNext(column))
            walked.push_back(cursor.GetTimeSlice(column));
        if (walked != expected)
            faults.push_back(name + " walk " + Text(walked) + "model " + Text(expected));
        if (media && walked == expected)
        {
            ReadAlongTheMedia(test, merged, faults);
            PlayAlongTheMedia(test, merged, faults);
            PlayOnAndBack(test, merged, faults);
        }
        slices_t back;
        for (bool found = cursor.MoveLast(column); found && back.size() <= expected.size() + 2;
             found = cursor.MovePrevious(column))
            back.insert(back.begin(), cursor.GetTimeSlice(column));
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
                const bool found = cursor.MoveTo(column, CmTimeStamp(time), mode);
                const std::string got = found ? Text({cursor.GetTimeSlice(column)}) : "none ";
                std::string model = want.empty() ? "none " : "";
                bool agrees = want.empty() && !found;
                for (size_t index : want)
                {
                    model += Text({expected[index]});
                    agrees = agrees || got == Text({expected[index]});
                }
                if (!agrees)
                    faults.push_back(name + " MoveTo " + std::to_string(time) + " mode " + std::to_string(mode) + ": " +
                                     got + "model " + model);
            }
        }
    }
    return faults;
}

// Runs the comparison over every case; the first disagreement of each of the first failing
// seeds is named, to be kept as a fixed case.
template <class Compared> void ExpectAgreement(const std::vector<SmModelCase>& cases, const Compared& compared)
{
    ASSERT_FALSE(cases.empty());
    int failing = 0;
    for (const SmModelCase& test : cases)
    {
        std::vector<std::string> faults;
        try
        {
            faults = compared(test);
        }
        catch (const std::exception& error)
        {
            faults.push_back(std::string("error: ") + error.what());
        }
        if (!faults.empty() && ++failing <= 5)
            ADD_FAILURE() << "seed " << test.m_seed << ": " << faults.size() << " disagreements, first: " << faults[0];
    }
    EXPECT_EQ(failing, 0);
}

// With their change counts the merge cursor keeps what it found while the tables stay unchanged;
// behind the face of a client's cursor, which has none, only for the operation that found it.
std::vector<std::string> CompareOverMemoryCursors(const SmModelCase& test, bool counted)
{
    CmMemoryTableReadCursor first(test.m_tables[0]), second(test.m_tables[1]);
    CmUncountedTableReadCursor firstFace(first), secondFace(second);
    CmMergeTableReadCursor cursor(counted ? std::vector<NmInterface::ImTableReadCursor*>{&first, &second}
                                          : std::vector<NmInterface::ImTableReadCursor*>{&firstFace, &secondFace});
    SmMergedColumns merged{cursor, cursor.GetColumnId("Media"), cursor.GetColumnId("Sequence")};
    return Compare(test, merged);
}

// Seeds in blocks, so that the blocks run side by side; each block counted and uncounted.
class MergeTableReadCursorModel : public testing::TestWithParam<std::tuple<int, bool>>
{
protected:
    static constexpr int SeedsPerBlock = 1000;
};

TEST_P(MergeTableReadCursorModel, AgreesWithTheModelThroughMemoryCursors)
{
    const auto [block, counted] = GetParam();
    const int first = block * SeedsPerBlock + 1;
    ExpectAgreement(NmMergeModelTest::GeneratedCases(first, first + SeedsPerBlock - 1),
                    [counted](const SmModelCase& test) { return CompareOverMemoryCursors(test, counted); });
}

INSTANTIATE_TEST_SUITE_P(Blocks, MergeTableReadCursorModel, testing::Combine(testing::Range(0, 10), testing::Bool()));

// The production road: two real tables in a bank, opened by name through a client connection,
// which merges their client read cursors.
TEST(MergeTableReadCursorModelRoad, AgreesWithTheModelOverRealTables)
{
    NmDatabaseTest::CmRecordedTables recorded;
    ExpectAgreement(
        NmMergeModelTest::GeneratedCases(1, 300),
        [&](const SmModelCase& test)
        {
            const std::string names[] = {"A" + std::to_string(test.m_seed), "B" + std::to_string(test.m_seed)};
            recorded.Write(names[0], test.m_tables[0]);
            recorded.Write(names[1], test.m_tables[1]);
            const std::unique_ptr<CmMergeTableReadCursorContext> context =
                recorded.Connection().OpenTableReadCursor({names[0], names[1]}, false);
            SmMergedColumns merged{*context, context->GetColumnId(NmDatabaseTest::CmRecordedTables::MediaColumn),
                                   context->GetColumnId(NmDatabaseTest::CmRecordedTables::SequenceColumn)};
            return Compare(test, merged);
        });
}
} // namespace
