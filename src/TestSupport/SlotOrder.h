#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Checks of the order of virtual operations, which callers built against one implementation
// rely on when they call another through the same table.
namespace NmTestSupport
{
// The table slot a virtual operation occupies, read from its member pointer (the Itanium C++
// ABI keeps 1 + the byte offset in the table there).
template <class Member> ptrdiff_t SlotOf(Member member)
{
    static_assert(sizeof(Member) == 2 * sizeof(void*));
    struct
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    std::memcpy(&raw, &member, sizeof raw);
    EXPECT_EQ(1u, raw.pointer % sizeof(void*)) << "not a virtual operation";
    return static_cast<ptrdiff_t>((raw.pointer - 1) / sizeof(void*));
}

// The operations must sit in the table in the order given, one after the other.
inline void ExpectConsecutive(const char* interfaceName, const std::vector<ptrdiff_t>& slots)
{
    for (size_t i = 1; i < slots.size(); ++i)
        EXPECT_EQ(slots[0] + static_cast<ptrdiff_t>(i), slots[i]) << interfaceName << ", operation " << i;
}

// Operation k of a table that counts the destructor once sits in slot k + 1 here: the
// destructor takes two slots (complete and deleting).
constexpr ptrdiff_t Slot(ptrdiff_t k)
{
    return k + 1;
}
} // namespace NmTestSupport
