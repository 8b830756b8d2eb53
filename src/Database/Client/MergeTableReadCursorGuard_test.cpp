// The merge table read cursor spares inner moves whose answers it knows, and makes them only when
// an inner cursor is read: reads at one position must give what a cursor that made every move
// would give.
#include "Database/Client/MergeModelTestSupport.h"
#include "Database/Client/MergeTableReadCursor.h"

#include "Database/Records/Record.h"

#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/UncountedTableReadCursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace NmDatabase;
using NmTestSupport::CmMemoryTableReadCursor;
using NmTestSupport::CmUncountedTableReadCursor;
using NmTestSupport::SmMemoryTable;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
// What a read of one column gives: the record's slice and sub-record count, and its neighbours.
struct SmRead
{
    CmTimeSlice m_record;
    uint64_t m_subRecords = 0;
    CmTimeSlice m_previous;
    CmTimeSlice m_next;
};

std::string Text(const SmRead& read)
{
    return NmMergeModelTest::Text({read.m_record}) + "with " + std::to_string(read.m_subRecords) +
           " sub-records, neighbours " + NmMergeModelTest::Text({read.m_previous, read.m_next});
}

std::vector<SmRead> Read(NmInterface::ImTableReadCursor& cursor, const std::vector<uint32_t>& columns)
{
    std::vector<SmRead> reads(columns.size());
    std::vector<SmRecordRequest> requests;
    for (SmRead& read : reads)
        requests.push_back({nullptr, &read.m_previous, &read.m_next});
    cursor.GetRecords(columns, requests);
    for (size_t k = 0; k < reads.size(); ++k)
    {
        const std::unique_ptr<CmRecord> record(requests[k].m_record);
        if (record != nullptr)
        {
            reads[k].m_record = record->GetTimeSlice();
            reads[k].m_subRecords = record->GetNumberOfSubRecords();
        }
    }
    return reads;
}

// The first table's stretch [70, 121] holds a record cut where the second's record reaching past
// the stretch takes over, and a hidden record of no length at its end.
const SmMemoryTable HandOver[] = {{{{70, 121}}, {{{70, 110}, {{70, 71}, {71, 110}}}, {{110, 110}, {}}}},
                                  {{{46, 206}}, {{{46, 66}, {}}, {{76, 136}, {}}}}};

// Positioned by one seek, the cursor is read twice in a row: both reads give the merged record
// there with its merged neighbours. Between the searches of a read, an inner cursor may stand
// at the time a spared search started from, which is not where that search lands.
TEST(MergeTableReadCursorGuard, ReadingTwiceGivesTheRecordsOfThePosition)
{
    struct SmCase
    {
        const char* m_name;
        bool m_counted;
        bool m_sequenceSought;
        int64_t m_time;
        uint32_t m_mode;
        bool m_withSequence;
        // The sequence read first when asked for, then the media.
        std::vector<SmRead> m_expected;
    };
    const SmRead sequence{{70, 71}, 0, {46, 66}, {76, 136}};
    const SmRead media{{70, 71}, 1, {46, 66}, {76, 136}};
    const SmCase cases[] = {
        {"a media seek, both columns read, with change counts", true, false, 70, 4, true, {sequence, media}},
        {"a media seek, both columns read, without change counts", false, false, 70, 4, true, {sequence, media}},
        {"a sequence seek, the media read, with change counts", true, true, 120, 1, false, {media}},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.m_name);
        CmMemoryTableReadCursor first(HandOver[0]), second(HandOver[1]);
        CmUncountedTableReadCursor firstFace(first), secondFace(second);
        CmMergeTableReadCursor cursor(test.m_counted
                                          ? std::vector<NmInterface::ImTableReadCursor*>{&first, &second}
                                          : std::vector<NmInterface::ImTableReadCursor*>{&firstFace, &secondFace});
        const uint32_t mediaColumn = cursor.GetColumnId("Media");
        const uint32_t sequenceColumn = cursor.GetColumnId("Sequence");
        ASSERT_TRUE(
            cursor.MoveTo(test.m_sequenceSought ? sequenceColumn : mediaColumn, CmTimeStamp(test.m_time), test.m_mode));
        const std::vector<uint32_t> columns = test.m_withSequence ? std::vector<uint32_t>{sequenceColumn, mediaColumn}
                                                                  : std::vector<uint32_t>{mediaColumn};
        for (const char* read : {"first read", "second read"})
        {
            const std::vector<SmRead> got = Read(cursor, columns);
            for (size_t k = 0; k < columns.size(); ++k)
                EXPECT_EQ(Text(got[k]), Text(test.m_expected[k])) << read << ", column " << k;
        }
    }
}
} // namespace
