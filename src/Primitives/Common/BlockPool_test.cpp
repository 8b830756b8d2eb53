#include "Primitives/Common/BlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
using NmCommon::CmBlockPool;
using NmCommon::pooled_block_t;

// Freed blocks are taken again for sizes they hold, no more than the pool's count wait, and a
// size they do not fit (larger, or less than half) gets a new block.
TEST(BlockPool, FreedBlocksServeLaterSizesThatFitThemUpToTheCount)
{
    const auto pool = CmBlockPool::Create(2);
    std::vector<pooled_block_t> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool->Take(200'000));
    blocks.clear();
    EXPECT_EQ(2u, pool->GetKeptCount());

    const struct
    {
        uint64_t size;
        bool reused;
    } cases[] = {{200'000, true}, {180'000, true}, {240'000, false}, {90'000, false}, {1, false}};
    for (const auto& c : cases)
    {
        pooled_block_t kept = pool->Take(200'000);
        const uint8_t* address = kept.get();
        kept.reset();
        ASSERT_EQ(2u, pool->GetKeptCount());
        const pooled_block_t block = pool->Take(c.size);
        EXPECT_EQ(c.reused, block.get() == address) << c.size;
        // A block taken anew makes room: the pool never holds more than its count.
        std::memset(block.get(), 0x5A, c.size);
    }
    EXPECT_LE(pool->GetKeptCount(), 2u);
}

// A block freed after its pool is gone is simply deleted; one freed on another thread while
// the owner takes more goes back safely.
TEST(BlockPool, BlocksOutliveThePoolAndComeBackFromOtherThreads)
{
    pooled_block_t survivor;
    {
        const auto pool = CmBlockPool::Create(2);
        survivor = pool->Take(1000);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            std::vector<pooled_block_t> handed;
            for (int i = 0; i < 50; ++i)
                handed.push_back(pool->Take(4096));
            threads.emplace_back([blocks = std::move(handed)]() mutable { blocks.clear(); });
            pooled_block_t mine = pool->Take(4096);
            mine[4095] = 1;
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_LE(pool->GetKeptCount(), 2u);
    }
    survivor[999] = 7;
    survivor.reset();
    // A block of no pool is a plain one.
    pooled_block_t plain(new uint8_t[10]);
    plain.reset();
}
} // namespace
