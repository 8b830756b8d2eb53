#include "Toolkits/Framework/PlaybackCache/SortedRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace
{
using NmToolkit::CmSortedRing;

// An entry whose value shows whether a slot still holds what it was given.
struct SmEntry
{
    int64_t m_key = 0;
    std::shared_ptr<int64_t> m_value;

    int64_t Key() const { return m_key; }
};

SmEntry Entry(int64_t key)
{
    return {key, std::make_shared<int64_t>(key)};
}

std::vector<int64_t> Keys(const CmSortedRing<SmEntry>& ring)
{
    std::vector<int64_t> keys;
    for (const SmEntry& entry : ring)
    {
        EXPECT_EQ(entry.m_key, *entry.m_value);
        keys.push_back(entry.Key());
    }
    return keys;
}

// Inserts and erases at random places, past several growths and round the end of the slots,
// agree with an ordered set; what an entry held is released when it leaves, and a slot made for
// filling in place starts empty wherever it opens.
TEST(SortedRing, KeepsOrderThroughInsertsAndErasesAnywhere)
{
    std::mt19937 random(7);
    CmSortedRing<SmEntry> ring;
    std::set<int64_t> expected;
    std::weak_ptr<int64_t> released;
    for (int round = 0; round < 4000; ++round)
    {
        const bool insert =
            expected.size() < 3 || std::uniform_int_distribution<int>(0, 9)(random) < (round < 2000 ? 6 : 4);
        if (insert)
        {
            const int64_t key = std::uniform_int_distribution<int64_t>(1, 500)(random);
            if (expected.count(key) != 0)
                continue;
            if (round % 2 == 0)
                ring.Insert(ring.LowerBound(key), Entry(key));
            else
            {
                SmEntry& slot = ring.InsertDefault(ring.LowerBound(key));
                EXPECT_EQ(0, slot.m_key) << round;
                EXPECT_EQ(nullptr, slot.m_value) << round;
                slot = Entry(key);
            }
            expected.insert(key);
        }
        else
        {
            const size_t index = std::uniform_int_distribution<size_t>(0, expected.size() - 1)(random);
            const int64_t key = ring[index].Key();
            released = ring[index].m_value;
            ring.Erase(index);
            expected.erase(key);
            EXPECT_TRUE(released.expired());
        }
        ASSERT_EQ(std::vector<int64_t>(expected.begin(), expected.end()), Keys(ring)) << round;
    }
    for (const int64_t key : {int64_t{0}, int64_t{250}, int64_t{501}})
    {
        const auto at = expected.lower_bound(key);
        EXPECT_EQ(static_cast<size_t>(std::distance(expected.begin(), at)), ring.LowerBound(key));
        EXPECT_EQ(expected.count(key) != 0, ring.Contains(key));
    }
    released = ring.Front().m_value;
    ring.Clear();
    EXPECT_TRUE(ring.Empty());
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(CmSortedRing<SmEntry>::Npos, ring.Find(1));
}

// A walk adds at one end and drops at the other, in either direction.
TEST(SortedRing, WalksBothWays)
{
    CmSortedRing<SmEntry> ring;
    for (int64_t key = 1; key <= 100; ++key)
    {
        ring.Insert(ring.Size(), Entry(key));
        if (ring.Size() > 16)
            ring.Erase(0);
    }
    EXPECT_EQ(16u, ring.Size());
    EXPECT_EQ(85, ring.Front().Key());
    EXPECT_EQ(100, ring.Back().Key());
    for (int64_t key = 84; key >= 1; --key)
    {
        ring.Insert(0, Entry(key));
        ring.Erase(ring.Size() - 1);
    }
    std::vector<int64_t> first(16);
    std::iota(first.begin(), first.end(), 1);
    EXPECT_EQ(first, Keys(ring));
    EXPECT_EQ(4u, ring.Find(5));
}
} // namespace
