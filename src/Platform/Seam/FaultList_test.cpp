/*
 * Checks the table of injected failures and the scope that resets a test seam. The first tests
 * take calls one by one and compare the codes with the injected count and skip, per key and after
 * replacement; another draws from one list on many threads. The last uses a fake seam that logs
 * its calls as letters, so order and number of clears and injections can be read from a string.
 */
#include "Platform/Seam/FaultList.h"
#include "Platform/Seam/SeamScope.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using NmPlatform::CmFaultList;

enum class EmCall
{
    Open,
    Read,
};

// The codes a run of calls of one key takes, 0 for a call that goes ahead.
template <typename Key> std::vector<uint32_t> Codes(CmFaultList<Key>& faults, const Key& key, int calls)
{
    // Since 0 marks a call that goes ahead, injected codes must be other than 0 to be told apart.
    std::vector<uint32_t> codes;
    for (int i = 0; i < calls; ++i)
        codes.push_back(faults.Take(key).value_or(0));
    return codes;
}

TEST(FaultList, SkipsThenFailsCountCallsWithTheCode)
{
    struct SmCase
    {
        uint32_t count;
        uint32_t skip;
        std::vector<uint32_t> codes;
    };
    // With count 2 and skip 1, the first call uses up the skip, the next two fail with 5 and the
    // fourth goes ahead: 0, 5, 5, 0.
    const SmCase cases[] = {
        {1, 0, {5, 0, 0, 0}}, {2, 0, {5, 5, 0, 0}}, {1, 2, {0, 0, 5, 0}}, {2, 1, {0, 5, 5, 0}}, {0, 0, {0, 0, 0, 0}},
    };
    for (const SmCase& c : cases)
    {
        CmFaultList<EmCall> faults;
        faults.Inject(EmCall::Read, 5, c.count, c.skip);
        // Pending counts failures only, not the calls to be skipped first.
        EXPECT_EQ(c.count, faults.Pending(EmCall::Read));
        EXPECT_EQ(c.codes, Codes(faults, EmCall::Read, 4)) << "count " << c.count << " skip " << c.skip;
        EXPECT_EQ(0u, faults.Pending(EmCall::Read));
        EXPECT_FALSE(faults.IsArmed()) << "disarmed once the last failure is used up";
    }
}

TEST(FaultList, KeysAreApartAndAReinjectionReplaces)
{
    using Key = std::pair<EmCall, std::string>;
    CmFaultList<Key> faults;
    faults.Inject({EmCall::Open, "/a"}, 2, 2);
    faults.Inject({EmCall::Read, "/a"}, 3);
    EXPECT_EQ(std::nullopt, faults.Take({EmCall::Open, "/b"}));
    EXPECT_EQ(3u, faults.Take({EmCall::Read, "/a"}));
    EXPECT_EQ(std::nullopt, faults.Take({EmCall::Read, "/a"}));
    // The failure for Read is used up, but two for Open remain, so the list stays armed.
    EXPECT_TRUE(faults.IsArmed());

    // Replaces the two pending failures instead of adding to them: one skip, one 7, then nothing.
    faults.Inject({EmCall::Open, "/a"}, 7, 1, 1);
    EXPECT_EQ((std::vector<uint32_t>{0, 7, 0}), Codes(faults, Key{EmCall::Open, "/a"}, 3));

    faults.Inject({EmCall::Open, "/a"}, 2, 3);
    faults.Inject({EmCall::Open, "/a"}, 2, 0);
    EXPECT_FALSE(faults.IsArmed()) << "a count of 0 forgets the key";

    faults.Inject({EmCall::Open, "/a"}, 2, 3);
    faults.Clear();
    EXPECT_EQ(0u, faults.Pending({EmCall::Open, "/a"}));
    EXPECT_EQ(std::nullopt, faults.Take({EmCall::Open, "/a"}));
}

TEST(FaultList, CallsOnManyThreadsTakeEachFailureOnce)
{
    CmFaultList<EmCall> faults;
    // Eight threads make 3200 calls, more than the 500 skips and 1000 failures together, so all
    // failures must be used up.
    faults.Inject(EmCall::Read, 9, 1000, 500);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counts need no lock; they are summed after
    // the joins.
    std::vector<int> failed(8, 0);
    for (size_t t = 0; t < failed.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 400; ++i)
                    failed[t] += faults.Take(EmCall::Read).has_value() ? 1 : 0;
            });
    for (std::thread& thread : threads)
        thread.join();
    int total = 0;
    for (const int count : failed)
        total += count;
    EXPECT_EQ(1000, total);
    EXPECT_FALSE(faults.IsArmed());
}

struct SmSeam
{
    // Never reset, so each expected string below includes the earlier calls.
    static inline std::string calls;
    static void Inject() { calls += 'I'; }
    static void Clear() { calls += 'C'; }
};

TEST(SeamScope, ClearsWhenItEndsAndClearsOrInjectsWhenItBegins)
{
    {
        NmPlatform::CmSeamScope<SmSeam> scope;
        EXPECT_EQ("C", SmSeam::calls);
    }
    EXPECT_EQ("CC", SmSeam::calls);
    {
        NmPlatform::CmSeamScope<SmSeam, NmPlatform::EmSeamStart::Inject> scope;
        // Starting with Inject adds only an I: this scope does not clear first.
        EXPECT_EQ("CCI", SmSeam::calls);
    }
    EXPECT_EQ("CCIC", SmSeam::calls);
}
} // namespace
