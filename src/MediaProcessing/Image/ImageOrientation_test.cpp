/*
 * Checks the orientation arithmetic in two ways: through the comparison operators, which treat a
 * half turn as a flip plus a mirror, and through a table of single operations whose results are
 * compared field by field.
 */
#include "MediaProcessing/Image/ImageOrientation.h"

#include <gtest/gtest.h>

using NmMediaProcessing::SmImageOrientation;

namespace
{
SmImageOrientation O(uint32_t turns, bool flipped, bool mirrored)
{
    return SmImageOrientation{turns, flipped, mirrored};
}

// Compares the fields as written. The operator == folds half turns first, so it could not tell
// whether Normalize did anything.
bool Same(const SmImageOrientation& a, const SmImageOrientation& b)
{
    return a.m_quarterTurns == b.m_quarterTurns && a.m_flipped == b.m_flipped && a.m_mirrored == b.m_mirrored;
}
} // namespace

TEST(ImageOrientation, HalfTurnsEqualFlipPlusMirror)
{
    EXPECT_EQ(O(2, false, false), O(0, true, true));
    EXPECT_EQ(O(3, true, false), O(1, false, true));
    // Three turns fold to (1, true, true), which differs from (1, false, false) in both flags.
    EXPECT_NE(O(1, false, false), O(3, false, false));
    EXPECT_NE(O(0, true, false), O(0, false, true));
    // Comparing does not change the operands.
    const SmImageOrientation half = O(2, false, false);
    EXPECT_EQ(half, O(2, false, false));
    EXPECT_TRUE(Same(half, O(2, false, false)));
}

TEST(ImageOrientation, OperationsFollowTheShownPicture)
{
    // Covers even and odd turn counts for flips and mirrors, turns that wrap past 3 (3 + 1 and 1 +
    // 3 both give 0), the ignored count 4, and an orientation that is already folded.
    const struct
    {
        SmImageOrientation start;
        void (*operation)(SmImageOrientation&);
        SmImageOrientation result;
    } cases[] = {
        {O(1, false, false), [](SmImageOrientation& o) { o.Flip(); }, O(1, false, true)},
        {O(2, false, false), [](SmImageOrientation& o) { o.Flip(); }, O(2, true, false)},
        {O(0, false, false), [](SmImageOrientation& o) { o.Mirror(); }, O(0, false, true)},
        {O(3, false, false), [](SmImageOrientation& o) { o.Mirror(); }, O(3, true, false)},
        {O(3, true, false), [](SmImageOrientation& o) { o.Rotate(1); }, O(0, true, false)},
        {O(1, false, true), [](SmImageOrientation& o) { o.Rotate(3); }, O(0, false, true)},
        {O(1, false, true), [](SmImageOrientation& o) { o.Rotate(4); }, O(1, false, true)},
        {O(2, false, true), [](SmImageOrientation& o) { o.Normalize(); }, O(0, true, false)},
        {O(3, false, false), [](SmImageOrientation& o) { o.Normalize(); }, O(1, true, true)},
        {O(1, true, false), [](SmImageOrientation& o) { o.Normalize(); }, O(1, true, false)},
    };
    for (const auto& c : cases)
    {
        // The operation changes its argument, and the table is const, so each case works on a
        // copy.
        SmImageOrientation o = c.start;
        c.operation(o);
        EXPECT_TRUE(Same(c.result, o)) << o.m_quarterTurns << o.m_flipped << o.m_mirrored;
    }
}
