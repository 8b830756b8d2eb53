#include "Toolkits/ImageServer/Communication/FragmentedBufferFrame.h"

#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"
#include "Toolkits/ImageServer/Communication/MulticastReaderThreadError.h"

#include <cstring>

namespace NmImageServer
{
using EmCode = CmMulticastReaderThreadErrorCode;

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
    if (m_slots.size() <= slot)
        m_slots.resize(slot + 1);
    else if (m_slots[slot])
        throw CmMulticastReaderThreadError(QM_LOCATION, "Frame index already in use.", EmCode::FragmentNotPlaced);
    std::unique_ptr<SmFrameFragment> fragment = freeList.Take(length);
    if (length != 0)
        std::memcpy(fragment->data.get(), bytes, length);
    fragment->size = length;
    m_slots[slot] = std::move(fragment);
    ++m_fragmentCount;
    m_byteCount += length;
}

uint64_t fragmented_buffer_frame::GetCompleteFrameSize() const
{
    if (m_slots.size() != m_fragmentCount)
        throw CmMulticastReaderThreadError(QM_LOCATION, "Completed frame buffer size mismatch.",
                                           EmCode::FrameIncomplete);
    return m_byteCount;
}

void fragmented_buffer_frame::AssembleFrame(uint8_t* buffer, CmFragmentFreeList& freeList)
{
    if (m_slots.size() != m_fragmentCount)
        throw CmMulticastReaderThreadError(QM_LOCATION, "Wrong frame buffer size.", EmCode::FrameIncomplete);
    uint64_t offset = 0;
    for (const auto& fragment : m_slots)
    {
        if (fragment->size != 0)
            std::memcpy(buffer + offset, fragment->data.get(), fragment->size);
        offset += fragment->size;
    }
    ReleaseFragments(freeList);
}

void fragmented_buffer_frame::AssembleFrame(std::string& text, CmFragmentFreeList& freeList)
{
    text.reserve(text.size() + GetCompleteFrameSize());
    if (m_slots.size() != m_fragmentCount)
        throw CmMulticastReaderThreadError(QM_LOCATION, "Wrong frame buffer size.", EmCode::FrameIncomplete);
    for (const auto& fragment : m_slots)
        text.append(reinterpret_cast<const char*>(fragment->data.get()), fragment->size);
    ReleaseFragments(freeList);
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
}
} // namespace NmImageServer
