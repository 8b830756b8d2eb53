#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace NmCommon
{
class CmBlockPool;

// Frees a block from new uint8_t[]: back into its pool while the pool lives and has room for
// it, else with delete[]. Without a pool it is a plain delete[].
class CmBlockReturn
{
public:
    CmBlockReturn() = default;
    CmBlockReturn(std::weak_ptr<CmBlockPool> pool, uint64_t capacity)
        : m_pool(std::move(pool))
        , m_capacity(capacity)
    {
    }
    void operator()(uint8_t* block) const;

private:
    std::weak_ptr<CmBlockPool> m_pool;
    uint64_t m_capacity = 0;
};

// A block that goes back to its pool when it is freed; still a plain new uint8_t[] block, which
// whoever takes it out (release) may free with delete[].
using pooled_block_t = std::unique_ptr<uint8_t[], CmBlockReturn>;

// A few blocks kept for reuse by one producer of similar-sized blocks (a connection's frames),
// so that each frame needs no fresh allocation of its own. Blocks may be freed on any thread,
// and after the pool's owner has let it go (then with delete[]). At most `kept` blocks wait in
// the pool; a block is reused for sizes it holds and no less than half of it, and one that does
// not fit the size asked for gives way to a new block.
class CmBlockPool : public std::enable_shared_from_this<CmBlockPool>
{
public:
    static std::shared_ptr<CmBlockPool> Create(size_t kept);
    CmBlockPool(const CmBlockPool&) = delete;
    CmBlockPool& operator=(const CmBlockPool&) = delete;

    // A block of at least `size` bytes (not 0), uninitialised: a kept one where one is large
    // enough.
    pooled_block_t Take(uint64_t size);
    // Blocks waiting for reuse.
    size_t GetKeptCount() const;

private:
    explicit CmBlockPool(size_t kept);
    friend class CmBlockReturn;
    // Keeps `block` when there is room, else frees it.
    void Give(uint8_t* block, uint64_t capacity);

    struct SmKept
    {
        std::unique_ptr<uint8_t[]> block;
        uint64_t capacity;
    };
    const size_t m_maximum;
    mutable std::mutex m_lock;
    std::vector<SmKept> m_kept;
};
} // namespace NmCommon
