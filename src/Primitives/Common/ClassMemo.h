#pragma once

#include <array>
#include <cstddef>
#include <typeinfo>

namespace NmCommon
{
// Remembers a value computed from an object's exact class, for the last few classes seen. A
// search of the class graph (dynamic_cast) compares type names at each class it passes, while a
// stream of items carries few classes; a class is known here by the address of its type record,
// so a class seen through two records is merely computed twice. `compute` must depend on the
// class alone. Not shared between threads: keep one per thread (thread_local).
template <class Value, size_t Size = 8> class CmClassMemo
{
public:
    template <class Object, class Compute> Value Get(const Object& object, Compute&& compute)
    {
        const std::type_info* type = &typeid(object);
        for (size_t i = 0; i < m_count; ++i)
            if (m_entries[i].type == type)
                return m_entries[i].value;
        const Value value = compute(object);
        Entry& entry = m_count < Size ? m_entries[m_count++] : m_entries[m_next++ % Size];
        entry = Entry{type, value};
        return value;
    }

private:
    struct Entry
    {
        const std::type_info* type = nullptr;
        Value value{};
    };

    std::array<Entry, Size> m_entries{};
    size_t m_count = 0;
    size_t m_next = 0;
};
} // namespace NmCommon
