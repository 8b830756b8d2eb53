// The memory table read cursor that the merge tests read through stands for the server's table
// read cursor: over the same tables, the same random calls get the same answers from both, and
// throw at the same calls.
#include "Database/Client/MergeModelTestSupport.h"
#include "Database/Client/RecordedTablesTestSupport.h"

#include "TestSupport/MemoryTableReadCursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using NmMergeModelTest::Text;
using NmTestSupport::CmMemoryTableReadCursor;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
// One cursor with the ids of its media and sequence columns.
struct SmReader
{
    NmDatabase::NmInterface::ImTableReadCursor& m_cursor;
    uint32_t m_columns[2];
};

// What one call answered, as text; "throws" when it threw one of the system's errors.
template <class Call> std::string Answer(const Call& call)
{
    try
    {
        return call();
    }
    catch (const NmError::CmError&)
    {
        // Just the fact of throwing is compared, not the text or code; an error of another class
        // leaves this function and fails the test.
        return "throws";
    }
}

std::string RecordText(const NmDatabase::SmRecordRequest& request)
{
    if (request.m_record == nullptr)
        return "no record ";
    // The slice and the sub-record count stand for the record; the sub-records' own times are not
    // compared.
    return Text({request.m_record->GetTimeSlice()}) + std::to_string(request.m_record->GetNumberOfSubRecords()) + " ";
}

// One random call on a reader; the generator's state picks the call and its arguments.
std::string Call(SmReader& reader, uint64_t pick, const std::vector<int64_t>& times)
{
    NmDatabase::NmInterface::ImTableReadCursor& cursor = reader.m_cursor;
    // The low bit picks the column, and divided parts of the same number pick time, mode and call.
    // With 20 times, pick 2700 gives column 0, time 1350 % 20 = 10, mode 42 % 5 = 2 and call 5, a
    // MoveTo.
    const uint32_t column = reader.m_columns[pick % 2];
    const CmTimeStamp time(times[(pick / 2) % times.size()]);
    const uint32_t mode = static_cast<uint32_t>((pick / 64) % 5);
    const auto moved = [&](bool found) {
        // The time is part of the answer for a failed move too, so a cursor that shifts without
        // finding a record is noticed.
        return std::string(found ? "moved " : "stayed ") +
               std::to_string(cursor.GetCurrentTimeStamp().GetMilliseconds());
    };
    switch ((pick / 512) % 10)
    {
    case 0: return Answer([&] { return moved(cursor.MoveFirst(column)); });
    case 1: return Answer([&] { return moved(cursor.MoveLast(column)); });
    case 2: return Answer([&] { return moved(cursor.MoveNext(column)); });
    case 3: return Answer([&] { return moved(cursor.MovePrevious(column)); });
    // Two of the ten numbers go to MoveTo, and two, 8 and 9, to GetRecords.
    case 4:
    case 5: return Answer([&] { return moved(cursor.MoveTo(column, time, mode)); });
    case 6: return Answer([&] { return Text({cursor.GetTimeSlice(column)}); });
    case 7: return Answer([&] { return std::to_string(cursor.GetNumberOfSubRecords(column)); });
    default:
        return Answer(
            [&]
            {
                CmTimeSlice slices[4];
                std::vector<NmDatabase::SmRecordRequest> requests = {{nullptr, &slices[0], &slices[1]},
                                                                     {nullptr, &slices[2], &slices[3]}};
                // One column, or both in either order.
                std::vector<uint32_t> ids = {column};
                if (pick % 3 == 0)
                    ids.push_back(reader.m_columns[(pick + 1) % 2]);
                // Keeps one request for each id: with a single column the second request is
                // dropped.
                requests.resize(ids.size());
                cursor.GetRecords(ids, requests);
                std::string text;
                for (NmDatabase::SmRecordRequest& request : requests)
                {
                    text += RecordText(request) + Text({*request.m_previousSlice, *request.m_nextSlice});
                    // The caller owns the record it was given, so it is freed once its text is
                    // taken.
                    delete request.m_record;
                }
                return text;
            });
    }
}

TEST(MemoryTableReadCursorRoad, AnswersAndThrowsAsTheServersCursor)
{
    const std::vector<NmMergeModelTest::SmModelCase> cases = NmMergeModelTest::GeneratedCases(1, 60);
    // Without cases the loops would check nothing and the test would pass.
    ASSERT_FALSE(cases.empty());
    NmDatabaseTest::CmRecordedTables recorded;
    // The fixed seed makes the picks the same on every run.
    std::mt19937_64 random(7);
    for (const NmMergeModelTest::SmModelCase& test : cases)
        for (int side = 0; side < 2; ++side)
        {
            const NmTestSupport::SmMemoryTable& table = test.m_tables[side];
            // Seed and side make the name, such as T12-1, so tables of different seeds do not
            // collide in the shared recorder.
            const std::string name = "T" + std::to_string(test.m_seed) + "-" + std::to_string(side);
            SCOPED_TRACE("seed " + std::to_string(test.m_seed) + " table " + std::to_string(side));
            recorded.Write(name, table);
            CmMemoryTableReadCursor memory(table);
            SmReader readers[2] = {{memory, {memory.GetColumnId("Media"), memory.GetColumnId("Sequence")}},
                                   {recorded.OpenReadCursor(name), {}}};
            // The two cursors may number their columns differently, so each reader keeps its own
            // ids, looked up by name.
            readers[1].m_columns[0] = readers[1].m_cursor.GetColumnId(NmDatabaseTest::CmRecordedTables::MediaColumn);
            readers[1].m_columns[1] = readers[1].m_cursor.GetColumnId(NmDatabaseTest::CmRecordedTables::SequenceColumn);
            // Edges of every record and a step either side, and a time before all.
            std::vector<int64_t> times = {-1000};
            // A record from 1000 to 1090 adds 999, 1000, 1001, 1089, 1090 and 1091: on its edges,
            // just outside and just inside.
            for (const NmTestSupport::SmMemoryMedia& media : table.m_media)
                for (int64_t edge :
                     {media.m_slice.GetBegin().GetMilliseconds(), media.m_slice.GetEnd().GetMilliseconds()})
                    for (int64_t delta : {-1, 0, 1})
                        times.push_back(edge + delta);
            for (const CmTimeSlice& sequence : table.m_sequences)
                for (int64_t edge : {sequence.GetBegin().GetMilliseconds(), sequence.GetEnd().GetMilliseconds()})
                    times.push_back(edge);
            std::string calls;
            for (int k = 0; k < 300; ++k)
            {
                // Both readers get the same pick and neither is reset in between, so an answer
                // also depends on the calls before it.
                const uint64_t pick = random();
                const std::string real = Call(readers[1], pick, times);
                const std::string stand = Call(readers[0], pick, times);
                calls += std::to_string(pick) + " ";
                // Stops at the first difference, since later calls would start from different
                // positions; the list of picks lets the sequence be repeated.
                ASSERT_EQ(real, stand) << "call " << k << " of the picks " << calls;
            }
        }
}
} // namespace
