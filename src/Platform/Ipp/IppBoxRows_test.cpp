#include "Platform/Ipp/IppBoxRows.h"
#include "Platform/Ipp/IppCpuFeatures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace NmPlatform::NmIppDetail;

// Every sum of every area the division calls exact rounds as (sum + area / 2) / area, computed
// as the vector instruction does: (sum * multiplier + 2^14) >> 15. The square reductions by 2, 3
// and 4 are among them.
TEST(IppBoxRows, ExactDivisionsRoundEverySumHalfUp)
{
    for (uint32_t area = 2; area <= 128; ++area)
    {
        const SmBoxDivision division(area);
        if (!division.exact)
            continue;
        for (int32_t sum = 0; sum <= 255 * static_cast<int32_t>(area); ++sum)
            ASSERT_EQ(static_cast<int32_t>((sum + area / 2) / area), (sum * division.multiplier + (1 << 14)) >> 15)
                << sum << " over " << area;
    }
    for (uint32_t area : {4u, 9u, 16u, 128u})
        EXPECT_TRUE(SmBoxDivision(area).exact) << area;
    EXPECT_FALSE(SmBoxDivision(24).exact);
    EXPECT_FALSE(SmBoxDivision(1).exact);
    EXPECT_FALSE(SmBoxDivision(129).exact);
}

// The vector rows give the plain rows' bytes for every whole number along, with square and other
// row counts, on random and on white pixels, and leave the pixels after their multiple of eight.
TEST(IppBoxRows, VectorRowsMatchPlainRows)
{
    if (!HasAvx2())
        GTEST_SKIP() << "no AVX2";
    std::mt19937 random(11);
    for (int kx : {2, 3, 4})
        for (int rowCount : {1, 2, 3, 4, 5, 32})
            for (int width : {0, 7, 8, 9, 16, 23, 40})
                for (bool white : {false, true})
                {
                    const SmBoxDivision division(static_cast<uint32_t>(kx * rowCount));
                    if (!division.exact)
                        continue;
                    SCOPED_TRACE(::testing::Message() << kx << "x" << rowCount << ", " << width << " wide");
                    std::vector<std::vector<Ipp8u>> pixels(static_cast<size_t>(rowCount));
                    std::vector<const Ipp8u*> rows;
                    for (auto& row : pixels)
                    {
                        row.resize(static_cast<size_t>(kx * width * 4));
                        for (auto& b : row)
                            b = white ? 255 : static_cast<Ipp8u>(random());
                        rows.push_back(row.data());
                    }
                    std::vector<Ipp8u> expected(static_cast<size_t>(width * 4) + 4, 0xA5);
                    std::vector<Ipp8u> actual = expected;
                    BoxRowGeneric(rows.data(), rowCount, kx, division, expected.data(), 0, width);
                    const int done = BoxRowAvx2(rows.data(), rowCount, kx, division, actual.data(), width);
                    ASSERT_EQ(width / 8 * 8, done);
                    for (size_t i = 0; i < actual.size(); ++i)
                        ASSERT_EQ(i < static_cast<size_t>(done * 4) ? expected[i] : Ipp8u{0xA5}, actual[i]) << i;
                }
}
