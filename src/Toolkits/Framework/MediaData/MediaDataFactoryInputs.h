#pragma once

#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace NmToolkit
{
// Holds the per-packet property sets a factory call was given, from its first line on: sets are
// taken out one by one (their entries set to null), and whatever is still in the list when the
// call leaves, by any way, is deleted and nulled.
class CmPropertyListOwner
{
public:
    explicit CmPropertyListOwner(CmMediaDataFactory::property_list_t& list)
        : m_list(list)
    {
    }
    CmPropertyListOwner(const CmPropertyListOwner&) = delete;
    CmPropertyListOwner& operator=(const CmPropertyListOwner&) = delete;
    ~CmPropertyListOwner()
    {
        for (ImPropertySet*& set : m_list)
        {
            delete set;
            set = nullptr;
        }
    }

    bool IsEmpty() const { return m_list.empty(); }
    size_t Size() const { return m_list.size(); }
    // Empty, or one null entry: nothing to give to an empty result.
    bool HoldsNoSet() const { return m_list.empty() || (m_list.size() == 1 && m_list[0] == nullptr); }
    ImPropertySet* Peek(size_t index) const { return m_list[index]; }
    std::unique_ptr<ImPropertySet> Take(size_t index)
    {
        ImPropertySet* set = m_list[index];
        m_list[index] = nullptr;
        return std::unique_ptr<ImPropertySet>(set);
    }

private:
    CmMediaDataFactory::property_list_t& m_list;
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
