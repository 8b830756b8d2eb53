#include "Toolkits/ImageServer/Communication/FragmentedBufferFrame.h"

#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"
#include "Toolkits/ImageServer/Communication/MulticastReaderThreadError.h"

#include <algorithm>
#include <cstring>

namespace NmImageServer
{
using EmCode = CmMulticastReaderThreadErrorCode;

namespace
{
constexpr uint64_t SmallestInOrderBuffer = 4096;
} // namespace

const uint64_t fragmented_buffer_frame::MaximumFrameSize = CmCommandResponseParser::MaximumImageSize;

std::unique_ptr<SmFrameFragment> CmFragmentFreeList::Take(uint64_t length)
{
    while (m_head && m_head->capacity < length)
        m_head = std::move(m_head->next);
    if (m_head)
    {
        std::unique_ptr<SmFrameFragment> taken = std::move(m_head);
        m_head = std::move(taken->next);
        return taken;
    }
    auto fragment = std::make_unique<SmFrameFragment>();
    // Room for one byte at least, so that every fragment has storage to copy to.
    fragment->capacity = length;
    fragment->data = std::make_unique_for_overwrite<uint8_t[]>(length == 0 ? 1 : length);
    return fragment;
}

void CmFragmentFreeList::Put(std::unique_ptr<SmFrameFragment> fragment)
{
    while (m_head && m_head->capacity < fragment->capacity)
        m_head = std::move(m_head->next);
    fragment->next = std::move(m_head);
    m_head = std::move(fragment);
}

void CmFragmentFreeList::Clear()
{
    while (m_head)
        m_head = std::move(m_head->next);
}

void fragmented_buffer_frame::InsertFrameFragment(uint32_t sequenceNumber, const uint8_t* bytes, uint64_t length,
                                                  CmFragmentFreeList& freeList)
{
    // Extended numbers wrap modulo 2^32 together with the base.
    const int32_t index = static_cast<int32_t>(sequenceNumber - m_base);
    if (index < 0)
        throw CmMulticastReaderThreadError(QM_LOCATION, "Frame index negative.", EmCode::FragmentNotPlaced);
    const uint64_t slot = static_cast<uint64_t>(index);
    if (slot >= MaximumFrameSlots || m_byteCount + length > MaximumFrameSize)
        throw CmMulticastReaderThreadError(QM_LOCATION, "Frame buffer too large.", EmCode::FrameIncomplete);
    if (slot < m_inOrderCount)
        throw CmMulticastReaderThreadError(QM_LOCATION, "Frame index already in use.", EmCode::FragmentNotPlaced);
    if (slot == m_inOrderCount && m_slots.empty())
    {
        AppendInOrder(bytes, length);
        m_byteCount += length;
        return;
    }
    const uint64_t later = slot - m_inOrderCount;
    if (m_slots.size() <= later)
        m_slots.resize(later + 1);
    else if (m_slots[later])
        throw CmMulticastReaderThreadError(QM_LOCATION, "Frame index already in use.", EmCode::FragmentNotPlaced);
    std::unique_ptr<SmFrameFragment> fragment = freeList.Take(length);
    if (length != 0)
        std::memcpy(fragment->data.get(), bytes, length);
    fragment->size = length;
    m_slots[later] = std::move(fragment);
    ++m_fragmentCount;
    m_byteCount += length;
}

void fragmented_buffer_frame::AppendInOrder(const uint8_t* bytes, uint64_t length)
{
    if (m_inOrderSize + length > m_inOrderCapacity)
    {
        // Sized for a frame like the last one; a larger frame doubles it.
        const uint64_t capacity =
            std::min(MaximumFrameSize, std::max({m_inOrderSize + length, 2 * m_inOrderCapacity,
                                                 m_sizeHint + m_sizeHint / 8, SmallestInOrderBuffer}));
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        if (m_inOrderSize != 0)
            std::memcpy(grown.get(), m_inOrder.get(), m_inOrderSize);
        m_inOrder = std::move(grown);
        m_inOrderCapacity = capacity;
    }
    if (length != 0)
        std::memcpy(m_inOrder.get() + m_inOrderSize, bytes, length);
    m_inOrderSize += length;
    ++m_inOrderCount;
}

void fragmented_buffer_frame::CheckComplete(const char* message) const
{
    if (m_slots.size() != m_fragmentCount)
        throw CmMulticastReaderThreadError(QM_LOCATION, message, EmCode::FrameIncomplete);
}

uint64_t fragmented_buffer_frame::GetCompleteFrameSize() const
{
    CheckComplete("Completed frame buffer size mismatch.");
    return m_byteCount;
}

void fragmented_buffer_frame::CopyTo(uint8_t* buffer) const
{
    if (m_inOrderSize != 0)
        std::memcpy(buffer, m_inOrder.get(), m_inOrderSize);
    uint64_t offset = m_inOrderSize;
    for (const auto& fragment : m_slots)
    {
        if (fragment->size != 0)
            std::memcpy(buffer + offset, fragment->data.get(), fragment->size);
        offset += fragment->size;
    }
}

void fragmented_buffer_frame::AssembleFrame(uint8_t* buffer, CmFragmentFreeList& freeList)
{
    CheckComplete("Wrong frame buffer size.");
    CopyTo(buffer);
    m_sizeHint = m_byteCount;
    ReleaseFragments(freeList);
}

void fragmented_buffer_frame::AssembleFrame(std::string& text, CmFragmentFreeList& freeList)
{
    text.reserve(text.size() + GetCompleteFrameSize());
    CheckComplete("Wrong frame buffer size.");
    text.append(reinterpret_cast<const char*>(m_inOrder.get()), m_inOrderSize);
    for (const auto& fragment : m_slots)
        text.append(reinterpret_cast<const char*>(fragment->data.get()), fragment->size);
    m_sizeHint = m_byteCount;
    ReleaseFragments(freeList);
}

NmToolkit::media_data_byte_buffer_ptr_t fragmented_buffer_frame::AssemblePacket(CmFragmentFreeList& freeList)
{
    CheckComplete("Wrong frame buffer size.");
    NmToolkit::media_data_byte_buffer_ptr_t packet;
    if (m_slots.empty() && m_inOrderSize != 0)
    {
        // Every fragment came in order: the buffer they went to is the packet.
        m_sizeHint = m_inOrderSize;
        packet = NmToolkit::media_data_byte_buffer_ptr_t(
            new NmToolkit::CmMediaDataByteBuffer(m_inOrder.release(), m_inOrderSize));
        m_inOrderCapacity = 0;
    }
    else
    {
        m_sizeHint = m_byteCount;
        packet = NmToolkit::MakeByteBuffer(m_byteCount);
        CopyTo(packet->GetBuffer());
    }
    ReleaseFragments(freeList);
    return packet;
}

void fragmented_buffer_frame::ReleaseFragments(CmFragmentFreeList& freeList)
{
    for (auto& fragment : m_slots)
    {
        if (fragment)
            freeList.Put(std::move(fragment));
    }
    m_slots.clear();
    m_fragmentCount = 0;
    m_byteCount = 0;
    // The in-order buffer stays for the next frame, unless a frame far larger than the usual
    // one (a flood that was refused) made it.
    if (m_inOrderCapacity > 2 * (m_sizeHint + SmallestInOrderBuffer))
    {
        m_inOrder.reset();
        m_inOrderCapacity = 0;
    }
    m_inOrderSize = 0;
    m_inOrderCount = 0;
}
} // namespace NmImageServer
