#include "Toolkits/Framework/DataItems/MediaDataByteBuffer.h"

#include <utility>

namespace NmToolkit
{
CmMediaDataByteBuffer::CmMediaDataByteBuffer(uint64_t size)
    : m_buffer(size != 0 ? new uint8_t[size] : nullptr)
    , m_size(size)
{
}

CmMediaDataByteBuffer::~CmMediaDataByteBuffer()
{
    delete[] m_buffer;
}

uint8_t* CmMediaDataByteBuffer::Detach()
{
    m_size = 0;
    return std::exchange(m_buffer, nullptr);
}

media_data_byte_buffer_ptr_t MakeByteBuffer(uint64_t size)
{
    // The empty pointer still carries a count of its own.
    if (size == 0)
        return media_data_byte_buffer_ptr_t(nullptr);
    return media_data_byte_buffer_ptr_t(new CmMediaDataByteBuffer(size));
}
} // namespace NmToolkit
