/*
 * Checks the 64-bit value of a LUID against Python as an independent reference, then uses that
 * value to check ordering and equality. Assignment and copying come last.
 */
#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"

#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace NmMediaProcessing;

TEST(LuidHelpers, TheNumberIsBothPartsReadAsOneLittleEndianWord)
{
    // These cover the sign and carry edges: {0xFFFFFFFF, -1} has all 64 bits set and reads as -1,
    // while {0, -1} is -4294967296.
    const LUID cases[] = {{0, 0}, {5, 0}, {0, 1}, {0xFFFFFFFF, -1}, {0, -1}, {1, INT32_MIN}, {0xFFFFFFFF, INT32_MAX}};
    for (const LUID& luid : cases)
    {
        // python's struct reads the two parts' bytes as one signed 64-bit number.
        const std::string expected = NmTestSupport::CommandOutput(
            NmTestSupport::PythonCommand() + " -c 'import struct; print(struct.unpack(\"<q\", struct.pack(\"<Ii\", " +
            std::to_string(luid.LowPart) + ", " + std::to_string(luid.HighPart) + "))[0])'");
        // The newline matches the one Python's print adds.
        EXPECT_EQ(expected, std::to_string(LuidToInt64(luid)) + "\n") << luid.LowPart << " " << luid.HighPart;
    }
    // The order is that number's: a negative high part sorts first, the low part is unsigned.
    for (const LUID& a : cases)
    {
        // Each pair occurs in both orders, and each value also meets itself.
        for (const LUID& b : cases)
        {
            EXPECT_EQ(LuidToInt64(a) < LuidToInt64(b), LuidLess(a, b));
            EXPECT_EQ(LuidToInt64(a) == LuidToInt64(b), LuidEquals(a, b));
            EXPECT_EQ(!LuidEquals(a, b), LuidNotEquals(a, b));
        }
    }
    EXPECT_TRUE(LuidLess({0xFFFFFFFF, -1}, {0, 0}));
    // 2147483647 against 2147483648; read as signed, the second low part would be negative and
    // sort first.
    EXPECT_TRUE(LuidLess({0x7FFFFFFF, 0}, {0x80000000, 0}));

    LUID target{1, 1};
    LuidAssign(target, {7, -7});
    EXPECT_TRUE(LuidEquals(LUID{7, -7}, target));
    LUID copy{};
    // Comparing addresses shows that the target itself is returned, not a temporary.
    EXPECT_EQ(&copy, &LuidCopyTo(target, copy));
    EXPECT_TRUE(LuidEquals(target, copy));
}
