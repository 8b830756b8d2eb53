#pragma once

#include "Toolkits/Framework/DataItems/MediaDataByteBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmImageServer
{
// One received fragment: its bytes, and the link of the free list it waits in.
struct SmFrameFragment
{
    std::unique_ptr<SmFrameFragment> next;
    std::unique_ptr<uint8_t[]> data;
    uint64_t capacity = 0;
    uint64_t size = 0;
};

// Fragments no frame needs any more, kept for reuse by the frames of one reader. Larger ones
// stay in front: smaller ones ahead of a larger one are freed when it comes back.
class CmFragmentFreeList
{
public:
    CmFragmentFreeList() = default;
    CmFragmentFreeList(const CmFragmentFreeList&) = delete;
    CmFragmentFreeList& operator=(const CmFragmentFreeList&) = delete;
    // Frees one by one: a long list must not unwind recursively.
    ~CmFragmentFreeList() { Clear(); }

    // A fragment of at least `length` bytes, reused or new.
    std::unique_ptr<SmFrameFragment> Take(uint64_t length);
    void Put(std::unique_ptr<SmFrameFragment> fragment);
    void Clear();

private:
    std::unique_ptr<SmFrameFragment> m_head;
};

// The fragments of one image or package in the making, by RTP sequence order: slot i holds the
// fragment whose extended sequence number is base + i. Fragments that arrive in order while no
// later one is waiting go straight into one contiguous buffer, which becomes the image's packet
// without a further copy; the others wait in fragments of their own. A frame that would hold
// more than MaximumFrameSize bytes, or more than MaximumFrameSlots slots, is refused with error
// code 1: a sender that never marks a frame's end cannot make it grow without limit.
class fragmented_buffer_frame
{
public:
    // The largest image a reply may bring.
    static const uint64_t MaximumFrameSize;
    static constexpr uint64_t MaximumFrameSlots = uint64_t{1} << 20;

    fragmented_buffer_frame() { m_slots.reserve(100); }

    void SetBase(uint32_t base) { m_base = base; }
    uint32_t GetBase() const { return m_base; }
    uint64_t GetFragmentCount() const { return m_inOrderCount + m_fragmentCount; }
    uint64_t GetSlotCount() const { return m_inOrderCount + m_slots.size(); }

    // Code 0 for a number before the base or a slot already filled; code 1 past the limits.
    void InsertFrameFragment(uint32_t sequenceNumber, const uint8_t* bytes, uint64_t length,
                             CmFragmentFreeList& freeList);
    // The bytes of all fragments; code 1 while a slot is empty.
    uint64_t GetCompleteFrameSize() const;
    // Copies the fragments in order to `buffer` (GetCompleteFrameSize bytes) or appends them to
    // `text`, then releases them; code 1 while a slot is empty.
    void AssembleFrame(uint8_t* buffer, CmFragmentFreeList& freeList);
    void AssembleFrame(std::string& text, CmFragmentFreeList& freeList);
    // The frame as one packet (GetCompleteFrameSize bytes, at least one), then released as
    // AssembleFrame does; code 1 while a slot is empty.
    NmToolkit::media_data_byte_buffer_ptr_t AssemblePacket(CmFragmentFreeList& freeList);
    // Every fragment goes to the free list; the frame is empty afterwards.
    void ReleaseFragments(CmFragmentFreeList& freeList);

private:
    void AppendInOrder(const uint8_t* bytes, uint64_t length);
    // Copies the bytes in slot order to `buffer`.
    void CopyTo(uint8_t* buffer) const;
    void CheckComplete(const char* message) const;

    // Slots 0 to m_inOrderCount - 1 are the first m_inOrderSize bytes of m_inOrder; m_slots holds
    // the slots from m_inOrderCount on.
    std::unique_ptr<uint8_t[]> m_inOrder;
    uint64_t m_inOrderCapacity = 0;
    uint64_t m_inOrderSize = 0;
    uint64_t m_inOrderCount = 0;
    // The size of the last frame assembled: the next one is likely as large.
    uint64_t m_sizeHint = 0;
    std::vector<std::unique_ptr<SmFrameFragment>> m_slots;
    uint32_t m_base = 0;
    // Filled entries of m_slots.
    uint64_t m_fragmentCount = 0;
    uint64_t m_byteCount = 0;
};
} // namespace NmImageServer
