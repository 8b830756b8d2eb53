#include "Toolkits/Framework/DataItems/MediaDataByteBuffer.h"

#include <cstring>
#include <utility>

namespace NmToolkit
{
CmMediaDataByteBuffer::CmMediaDataByteBuffer(uint64_t size, uint64_t headroom)
    : m_block(size != 0 ? new uint8_t[headroom + size] : nullptr)
    , m_buffer(size != 0 ? m_block + headroom : nullptr)
    , m_size(size)
{
}

CmMediaDataByteBuffer::CmMediaDataByteBuffer(NmCommon::CmBlockPool& pool, uint64_t size, uint64_t headroom)
    : m_block(nullptr)
    , m_buffer(nullptr)
    , m_size(size)
{
    if (size == 0)
        return;
    NmCommon::pooled_block_t block = pool.Take(headroom + size);
    m_return = block.get_deleter();
    m_block = block.release();
    m_buffer = m_block + headroom;
}

CmMediaDataByteBuffer::~CmMediaDataByteBuffer()
{
    m_return(m_block);
}

uint8_t* CmMediaDataByteBuffer::Detach()
{
    if (m_buffer != m_block)
        std::memmove(m_block, m_buffer, m_size);
    return DetachBlock();
}

uint8_t* CmMediaDataByteBuffer::DetachBlock()
{
    m_size = 0;
    m_buffer = nullptr;
    m_return = {};
    return std::exchange(m_block, nullptr);
}

NmCommon::pooled_block_t CmMediaDataByteBuffer::TakeBlock()
{
    NmCommon::pooled_block_t block(m_block, std::exchange(m_return, {}));
    m_block = nullptr;
    m_size = 0;
    m_buffer = nullptr;
    return block;
}

media_data_byte_buffer_ptr_t MakeByteBuffer(uint64_t size, uint64_t headroom)
{
    // The empty pointer still carries a count of its own.
    if (size == 0)
        return media_data_byte_buffer_ptr_t(nullptr);
    return media_data_byte_buffer_ptr_t(new CmMediaDataByteBuffer(size, headroom));
}

media_data_byte_buffer_ptr_t MakeByteBuffer(NmCommon::CmBlockPool* pool, uint64_t size, uint64_t headroom)
{
    if (size == 0 || pool == nullptr)
        return MakeByteBuffer(size, headroom);
    return media_data_byte_buffer_ptr_t(new CmMediaDataByteBuffer(*pool, size, headroom));
}
} // namespace NmToolkit
