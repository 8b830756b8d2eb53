#include "Primitives/Common/BlockPool.h"

#include <algorithm>

namespace NmCommon
{
namespace
{
// Room above the size asked for, so that a slightly larger next frame fits the same block.
uint64_t CapacityFor(uint64_t size)
{
    constexpr uint64_t page = 4096;
    const uint64_t wanted = size + size / 8;
    return wanted < size ? size : (wanted + page - 1) / page * page;
}
} // namespace

void CmBlockReturn::operator()(uint8_t* block) const
{
    if (block == nullptr)
        return;
    if (const std::shared_ptr<CmBlockPool> pool = m_pool.lock())
        pool->Give(block, m_capacity);
    else
        delete[] block;
}

std::shared_ptr<CmBlockPool> CmBlockPool::Create(size_t kept)
{
    return std::shared_ptr<CmBlockPool>(new CmBlockPool(kept));
}

CmBlockPool::CmBlockPool(size_t kept)
    : m_maximum(kept)
{
    m_kept.reserve(kept);
}

pooled_block_t CmBlockPool::Take(uint64_t size)
{
    const uint64_t capacity = CapacityFor(size);
    std::unique_ptr<uint8_t[]> unfit;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // The last freed first: its pages are the likeliest still cached.
        for (size_t i = m_kept.size(); i-- > 0;)
        {
            if (m_kept[i].capacity < size || m_kept[i].capacity / 2 > capacity)
                continue;
            SmKept kept = std::move(m_kept[i]);
            m_kept.erase(m_kept.begin() + static_cast<std::ptrdiff_t>(i));
            return pooled_block_t(kept.block.release(), CmBlockReturn(weak_from_this(), kept.capacity));
        }
        // The frames have changed size: a block that does not fit makes way for the new one.
        if (!m_kept.empty())
        {
            unfit = std::move(m_kept.back().block);
            m_kept.pop_back();
        }
    }
    return pooled_block_t(new uint8_t[capacity], CmBlockReturn(weak_from_this(), capacity));
}

size_t CmBlockPool::GetKeptCount() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_kept.size();
}

void CmBlockPool::Give(uint8_t* block, uint64_t capacity)
{
    std::unique_ptr<uint8_t[]> owned(block);
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_kept.size() < m_maximum)
        m_kept.push_back({std::move(owned), capacity});
}
} // namespace NmCommon
