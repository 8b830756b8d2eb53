#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace NmToolkit
{
// Entries in ascending order of their keys (`T::Key()`, unique) in a circular array. A walk adds
// an entry at one end and drops one at the other: neither moves the others nor allocates, as the
// slots are kept and reused. An entry inside is placed by moving those on its shorter side.
// Indices count from the lowest key. A slot that loses its entry is assigned a default T, which
// releases what the entry held. Not thread safe.
template <class T> class CmSortedRing
{
public:
    static constexpr size_t Npos = SIZE_MAX;

    class CmIterator
    {
    public:
        CmIterator(const CmSortedRing& ring, size_t index)
            : m_ring(&ring)
            , m_index(index)
        {
        }
        const T& operator*() const { return (*m_ring)[m_index]; }
        const T* operator->() const { return &(*m_ring)[m_index]; }
        CmIterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const CmIterator& other) const { return m_index == other.m_index; }
        bool operator!=(const CmIterator& other) const { return m_index != other.m_index; }

    private:
        const CmSortedRing* m_ring;
        size_t m_index;
    };

    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    T& operator[](size_t index) { return m_slots[Slot(index)]; }
    const T& operator[](size_t index) const { return m_slots[Slot(index)]; }
    const T& Front() const { return (*this)[0]; }
    const T& Back() const { return (*this)[m_size - 1]; }
    CmIterator begin() const { return CmIterator(*this, 0); }
    CmIterator end() const { return CmIterator(*this, m_size); }

    // The index of the first entry whose key is not below `key`; Size() when there is none.
    size_t LowerBound(int64_t key) const
    {
        // A walk looks at the ends: its search ends there without a branch it cannot predict.
        if (m_size == 0 || (*this)[m_size - 1].Key() < key)
            return m_size;
        if ((*this)[m_size - 1].Key() == key)
            return m_size - 1;
        if (key <= (*this)[0].Key())
            return 0;
        size_t low = 0;
        size_t high = m_size - 1;
        while (low < high)
        {
            const size_t middle = low + (high - low) / 2;
            if ((*this)[middle].Key() < key)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // The index of the entry with this key, or Npos.
    size_t Find(int64_t key) const
    {
        const size_t index = LowerBound(key);
        return index < m_size && (*this)[index].Key() == key ? index : Npos;
    }

    bool Contains(int64_t key) const { return Find(key) != Npos; }

    // Puts the entry at `index` (at most Size()), which has to keep the keys in order.
    T& Insert(size_t index, T&& entry)
    {
        T& placed = InsertDefault(index);
        placed = std::move(entry);
        return placed;
    }

    // Makes room at `index` for an entry that the caller fills in place, with a key that keeps
    // the keys in order; the slot holds a default T.
    T& InsertDefault(size_t index)
    {
        if (m_size == m_slots.size())
            Grow();
        const bool front = index < m_size / 2;
        // Slots outside the entries hold default values; one left by a move does not.
        const bool moved = front ? index > 0 : index < m_size;
        if (front)
        {
            m_head = (m_head + m_mask) & m_mask;
            for (size_t i = 0; i < index; ++i)
                (*this)[i] = std::move((*this)[i + 1]);
        }
        else
        {
            for (size_t i = m_size; i > index; --i)
                m_slots[(m_head + i) & m_mask] = std::move(m_slots[(m_head + i - 1) & m_mask]);
        }
        ++m_size;
        T& placed = (*this)[index];
        if (moved)
            placed = T();
        return placed;
    }

    void Erase(size_t index)
    {
        if (index < m_size / 2)
        {
            for (size_t i = index; i > 0; --i)
                (*this)[i] = std::move((*this)[i - 1]);
            (*this)[0] = T();
            m_head = (m_head + 1) & m_mask;
        }
        else
        {
            for (size_t i = index; i + 1 < m_size; ++i)
                (*this)[i] = std::move((*this)[i + 1]);
            (*this)[m_size - 1] = T();
        }
        --m_size;
    }

    void Clear()
    {
        for (size_t i = 0; i < m_size; ++i)
            (*this)[i] = T();
        m_head = 0;
        m_size = 0;
    }

private:
    size_t Slot(size_t index) const { return (m_head + index) & m_mask; }

    // Twice the slots, the entries from the first on.
    void Grow()
    {
        std::vector<T> slots(m_slots.empty() ? 32 : 2 * m_slots.size());
        for (size_t i = 0; i < m_size; ++i)
            slots[i] = std::move((*this)[i]);
        m_slots.swap(slots);
        m_mask = m_slots.size() - 1;
        m_head = 0;
    }

    std::vector<T> m_slots;
    // The number of slots less one, which is a power of two less one (or 0 without slots).
    size_t m_mask = 0;
    size_t m_head = 0;
    size_t m_size = 0;
};
} // namespace NmToolkit
