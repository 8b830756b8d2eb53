/*
 * Keeps two pointers into one allocation, the block to be freed and the start of the bytes within
 * it; handing the block out clears both, so the destructor then deletes null.
 */
#include "Toolkits/Framework/DataItems/MediaDataByteBuffer.h"

#include <cstring>
#include <utility>

namespace NmToolkit
{
// Size 0 allocates nothing, even with headroom.
CmMediaDataByteBuffer::CmMediaDataByteBuffer(uint64_t size, uint64_t headroom)
    : m_block(size != 0 ? new uint8_t[headroom + size] : nullptr)
    , m_buffer(size != 0 ? m_block + headroom : nullptr)
    , m_size(size)
{
}

CmMediaDataByteBuffer::~CmMediaDataByteBuffer()
{
    delete[] m_block;
}

uint8_t* CmMediaDataByteBuffer::Detach()
{
    // With headroom 16 and size 100, bytes 16 to 115 move to 0 to 99; the ranges overlap, hence
    // memmove.
    if (m_buffer != m_block)
        std::memmove(m_block, m_buffer, m_size);
    return DetachBlock();
}

uint8_t* CmMediaDataByteBuffer::DetachBlock()
{
    m_size = 0;
    m_buffer = nullptr;
    return std::exchange(m_block, nullptr);
}

media_data_byte_buffer_ptr_t MakeByteBuffer(uint64_t size, uint64_t headroom)
{
    // The empty pointer still carries a count of its own.
    if (size == 0)
        return media_data_byte_buffer_ptr_t(nullptr);
    return media_data_byte_buffer_ptr_t(new CmMediaDataByteBuffer(size, headroom));
}
} // namespace NmToolkit
