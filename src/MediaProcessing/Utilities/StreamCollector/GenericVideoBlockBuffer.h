/*
 * Holds finished blocks in a deque that derived classes fill and empty through protected methods,
 * while outside callers can only count and take them.
 */
#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"

#include <cstddef>
#include <deque>

namespace NmMediaProcessing
{
// The finished blocks, first in first out.
template <class Counting> class CmGenericVideoBlockBuffer
{
public:
    using BlockPtr = NmCountedPtr::NmDetail::CmCountedPtrBase<NmGenericByteData::CmGenericVideoByteDataBlock, Counting>;

    size_t GetBlockCount() const { return m_blocks.size(); }

    BlockPtr RetrieveBlock()
    {
        // Calling front() on an empty deque is undefined, so an early caller gets an exception
        // instead.
        if (m_blocks.empty())
            throw NmError::CmIntegrityError(QM_LOCATION, "No video block is ready for retrieval", 1);
        // pop_front destroys the element, so the pointer has to be moved out first.
        BlockPtr block = std::move(m_blocks.front());
        m_blocks.pop_front();
        return block;
    }

protected:
    void QueueBlock(BlockPtr block) { m_blocks.push_back(std::move(block)); }
    void ClearBlocks() { m_blocks.clear(); }

private:
    std::deque<BlockPtr> m_blocks;
};
} // namespace NmMediaProcessing
