#pragma once

#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace NmToolkit
{
// Holds the per-packet property sets a factory call was given, from its first line on: sets are
// taken out one by one (their entries set to null), and whatever is still in the list when the
// call leaves, by any way, is deleted and nulled (a counted entry released). Sets that come
// counted are shared with the result as they are.
class CmPropertyListOwner
{
public:
    using property_set_ptr_t = CmMediaDataFactory::property_set_ptr_t;

    explicit CmPropertyListOwner(CmMediaDataFactory::property_list_t& list)
        : m_list(&list)
    {
    }
    explicit CmPropertyListOwner(std::span<property_set_ptr_t> counted)
        : m_counted(counted)
    {
    }
    CmPropertyListOwner(const CmPropertyListOwner&) = delete;
    CmPropertyListOwner& operator=(const CmPropertyListOwner&) = delete;
    ~CmPropertyListOwner()
    {
        for (property_set_ptr_t& set : m_counted)
            set.Release();
        if (m_list == nullptr)
            return;
        for (ImPropertySet*& set : *m_list)
        {
            delete set;
            set = nullptr;
        }
    }

    bool IsEmpty() const { return Size() == 0; }
    size_t Size() const { return m_list != nullptr ? m_list->size() : m_counted.size(); }
    // Empty, or one null entry: nothing to give to an empty result.
    bool HoldsNoSet() const { return IsEmpty() || (Size() == 1 && Peek(0) == nullptr); }
    ImPropertySet* Peek(size_t index) const { return m_list != nullptr ? (*m_list)[index] : m_counted[index].Get(); }
    // A null entry gives a null pointer without a count.
    property_set_ptr_t Take(size_t index)
    {
        if (m_list == nullptr)
            return std::move(m_counted[index]);
        ImPropertySet*& set = (*m_list)[index];
        if (set == nullptr)
            return {};
        // Counted before the entry is nulled: a failed count leaves the set to the destructor.
        property_set_ptr_t shared(set);
        set = nullptr;
        return shared;
    }

private:
    CmMediaDataFactory::property_list_t* m_list = nullptr;
    std::span<property_set_ptr_t> m_counted;
};

// The caller's buffers (from new uint8_t[]) that a call took over and has not yet handed to a
// packet: freed when the call leaves without passing them on.
class CmTakenBuffers
{
public:
    CmTakenBuffers() = default;
    CmTakenBuffers(const CmTakenBuffers&) = delete;
    CmTakenBuffers& operator=(const CmTakenBuffers&) = delete;
    ~CmTakenBuffers()
    {
        for (uint8_t* buffer : m_buffers)
            delete[] buffer;
    }

    void Add(uint8_t* buffer) { m_buffers.push_back(buffer); }
    // The buffer at `index` now belongs to someone else.
    void Forget(size_t index) { m_buffers[index] = nullptr; }
    void ForgetAll() { m_buffers.clear(); }

private:
    std::vector<uint8_t*> m_buffers;
};
} // namespace NmToolkit
