/*
 * Tests the byte-pattern search with fixed cases, random data compared with std::search, pairs
 * placed at every offset, and bad arguments. Between them the pattern lengths reach the separate
 * routes for pairs, for patterns of up to four bytes and for longer ones. Most tests go through a
 * small helper that also checks the status.
 */
#include "Platform/Ipp/IppsFind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
int Find(const std::vector<Ipp8u>& src, const std::vector<Ipp8u>& pattern)
{
    // Starts at a value no test expects, so a search that returns success without setting the
    // index shows up as a wrong result.
    int index = 12345;
    EXPECT_EQ(ippStsNoErr, ippsFind_8u(src.data(), static_cast<int>(src.size()), pattern.data(),
                                       static_cast<int>(pattern.size()), &index));
    return index;
}

// The reference answer: std::search returns the end iterator when nothing matches, which is turned
// into the -1 of the function under test.
int NaiveFind(const std::vector<Ipp8u>& src, const std::vector<Ipp8u>& pattern)
{
    const auto at = std::search(src.begin(), src.end(), pattern.begin(), pattern.end());
    return at == src.end() ? -1 : static_cast<int>(at - src.begin());
}
} // namespace

TEST(IppsFind, ReportsTheFirstOccurrenceOrMinusOne)
{
    struct SmCase
    {
        std::vector<Ipp8u> src;
        std::vector<Ipp8u> pattern;
        int index;
    };
    // The cases include a match at the very start, a lone zero at the end, and false starts. In
    // the longest one, 1 2 3 4 5 matches at 0 but 6 does not follow, so the search has to go on
    // and find the pattern at 5.
    const SmCase cases[] = {
        {{1, 0, 2, 0, 0, 0}, {0, 0}, 3},
        {{0, 0}, {0, 0}, 0},
        {{5, 0}, {0, 0}, -1},
        {{0}, {0, 0}, -1},
        {{7, 7, 7, 1}, {7, 1}, 2},
        {{0, 0, 0, 0, 0, 1}, {0, 0, 0, 1}, 2},
        {{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, 5},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, -1},
    };
    for (const SmCase& c : cases)
        EXPECT_EQ(c.index, Find(c.src, c.pattern));
}

TEST(IppsFind, AgreesWithAPlainSearchOnZeroRichData)
{
    // The fixed seed gives the same data in each run, so the round number printed on failure is
    // enough to reproduce it.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        // Bytes 0 and 1 only, so that patterns occur at every distance, short and long.
        std::vector<Ipp8u> src(random() % 300);
        for (Ipp8u& b : src)
            b = random() % 4 == 0 ? 1 : 0;
        // Lengths 1 to 7 lie on both sides of the limit of 4 at which the search changes its
        // method.
        std::vector<Ipp8u> pattern(1 + random() % 7);
        for (Ipp8u& b : pattern)
            b = random() % 3 == 0 ? 1 : 0;
        EXPECT_EQ(NaiveFind(src, pattern), Find(src, pattern)) << round;
    }
}

// One pair in bytes that hold none otherwise, at every offset of buffers around the lengths the
// search takes in one step.
TEST(IppsFind, FindsALonePairWhereverItLies)
{
    for (const size_t length : {2u, 31u, 32u, 33u, 34u, 64u, 65u, 97u})
        for (size_t at = 0; at + 1 < length; ++at)
        {
            // The zeros three apart include position `at` itself, so adding one at `at` + 1 makes
            // the single pair. With `at` = 4 they lie at 1, 4, 7 and so on, and 5 completes the
            // pair.
            std::vector<Ipp8u> src(length, 1);
            // Lone zeros around the pair, which must not be taken for it.
            for (size_t i = at % 3; i < length; i += 3)
                src[i] = 0;
            src[at] = 0;
            src[at + 1] = 0;
            EXPECT_EQ(static_cast<int>(at), Find(src, {0, 0})) << length << " " << at;
            // Cut just after the pair's first zero, the data holds no pair, so a match would mean
            // that the search had read past the end.
            EXPECT_EQ(-1, Find(std::vector<Ipp8u>(src.begin(), src.begin() + static_cast<long>(at) + 1), {0, 0}))
                << length << " " << at;
        }
}

TEST(IppsFind, RefusesBadArgumentsWithoutTouchingTheIndex)
{
    const Ipp8u bytes[] = {0, 0};
    // All five refusals share this value, and it is compared once after the last of them.
    int index = 42;
    EXPECT_EQ(ippStsNullPtrErr, ippsFind_8u(nullptr, 2, bytes, 2, &index));
    EXPECT_EQ(ippStsNullPtrErr, ippsFind_8u(bytes, 2, nullptr, 2, &index));
    EXPECT_EQ(ippStsNullPtrErr, ippsFind_8u(bytes, 2, bytes, 2, nullptr));
    EXPECT_EQ(ippStsSizeErr, ippsFind_8u(bytes, -1, bytes, 2, &index));
    EXPECT_EQ(ippStsSizeErr, ippsFind_8u(bytes, 2, bytes, 0, &index));
    EXPECT_EQ(42, index);
    // An empty vector is searched, not refused.
    EXPECT_EQ(ippStsNoErr, ippsFind_8u(bytes, 0, bytes, 1, &index));
    EXPECT_EQ(-1, index);
}
