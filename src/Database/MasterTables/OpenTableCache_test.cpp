#include "Database/MasterTables/MasterTestSupport.h"

#include "Database/ColumnStore/ReadCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace NmDatabase::NmMasterTest
{
namespace
{
// Thirteen tables "t0" to "t12" with the video column, for a cache over the counting opener.
class OpenTableCacheTest : public ::testing::Test
{
protected:
    CmMasterFixture master{{VideoName}};
    CmOpenTableCache cache{&master};

    void SetUp() override
    {
        for (int i = 0; i < 13; ++i)
            master.MakeTable("t" + std::to_string(i));
    }
    SmCachedCursor Get(int table) { return cache.GetCursor("t" + std::to_string(table), VideoName); }
    // Opens and closes through the opener since the test began.
    std::pair<int, int> Counts() const { return {master.opens.load(), master.closes.load()}; }
};

TEST_F(OpenTableCacheTest, IdleEntriesAreReusedAndTheLeastRecentlyUsedGoesFirst)
{
    for (int i = 0; i < 13; ++i)
        cache.ReturnCursor(Get(i));
    EXPECT_EQ(std::make_pair(13, 1), Counts()) << "the thirteenth pair evicts the first";
    cache.ReturnCursor(Get(1));
    EXPECT_EQ(std::make_pair(13, 1), Counts()) << "the second pair is still open";

    // Keys differing only in case share the entry.
    std::string upper = VideoName;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const SmCachedCursor same = cache.GetCursor("T1", upper);
    EXPECT_EQ(std::make_pair(13, 1), Counts());
    // An entry in use is not handed out again: a second request opens a second entry, which
    // makes room by evicting the least recently used idle entry ("t2").
    const SmCachedCursor second = Get(1);
    EXPECT_NE(same.m_cursor, second.m_cursor);
    EXPECT_EQ(std::make_pair(14, 2), Counts());
    cache.ReturnCursor(same);
    cache.ReturnCursor(second);
    cache.ReturnCursor(Get(0));
    EXPECT_EQ(std::make_pair(15, 3), Counts()) << "the first pair was opened again";

    cache.Clear();
    EXPECT_EQ(std::make_pair(15, 15), Counts()) << "Clear closes every entry";
}

TEST_F(OpenTableCacheTest, AFullCacheHandsOutEntriesItDoesNotKeep)
{
    std::vector<SmCachedCursor> held;
    for (int i = 0; i < 12; ++i)
        held.push_back(Get(i));
    const SmCachedCursor extra = Get(12);
    EXPECT_EQ(std::make_pair(13, 0), Counts());
    cache.ReturnCursor(extra);
    EXPECT_EQ(std::make_pair(13, 1), Counts()) << "the entry that was not kept closes when given back";
    for (const SmCachedCursor& cursor : held)
        cache.ReturnCursor(cursor);
    EXPECT_EQ(std::make_pair(13, 1), Counts());
}

TEST_F(OpenTableCacheTest, InactiveCursorsAndDeletedTablesLeaveTheCache)
{
    // Inactive while idle: closed at the next request.
    SmCachedCursor first = Get(0);
    cache.ReturnCursor(first);
    first.m_cursor->Deactivate();
    cache.ReturnCursor(Get(1));
    EXPECT_EQ(std::make_pair(2, 1), Counts());
    // Given back inactive: closed at once.
    const SmCachedCursor second = Get(2);
    second.m_cursor->Deactivate();
    cache.ReturnCursor(second);
    EXPECT_EQ(std::make_pair(3, 2), Counts());

    // Deleted while idle: the request fails with code 6 and the entry is gone; its table is
    // not closed through the opener, which no longer knows it.
    master.DropTable("t1");
    EXPECT_EQ("table 6: Error opening 't1'!", ErrorOf([&] { Get(1); }));
    EXPECT_EQ("table 4: Table 't1' does not exist!", ErrorOf([&] { Get(1); })) << "the next request opens afresh";
    cache.Clear();
    EXPECT_EQ(std::make_pair(3, 2), Counts());
}

TEST_F(OpenTableCacheTest, AFailedOpenLeavesNothingOpen)
{
    EXPECT_NE("none", ErrorOf([&] { cache.GetCursor("t0", "no-such-column"); }));
    EXPECT_EQ(std::make_pair(1, 1), Counts());
    cache.Clear();
    EXPECT_EQ(std::make_pair(1, 1), Counts());
}
} // namespace
} // namespace NmDatabase::NmMasterTest
