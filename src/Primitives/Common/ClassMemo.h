#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// dynamic_cast<To*>(object), remembered per exact class: in every object of one class the To
// part lies at the same distance from the start of the whole object, so only the first object of
// a class pays for the search. For classes that hold From once (virtually or not), so that the
// answer cannot depend on the From part the object is reached through. Per thread, as the memo.
template <class To, class From> To* CastByClass(From* object)
{
    if (object == nullptr)
        return nullptr;
    constexpr std::ptrdiff_t none = std::numeric_limits<std::ptrdiff_t>::min();
    const auto whole = reinterpret_cast<std::uintptr_t>(dynamic_cast<const volatile void*>(object));
    thread_local CmClassMemo<std::ptrdiff_t> memo;
    const std::ptrdiff_t offset =
        memo.Get(*object,
                 [&](const From&)
                 {
                     To* const part = dynamic_cast<To*>(object);
                     if (part == nullptr)
                         return none;
                     return static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(part) - whole);
                 });
    if (offset == none)
        return nullptr;
    return reinterpret_cast<To*>(whole + static_cast<std::uintptr_t>(offset));
}
} // namespace NmCommon
