/*
 * Pins the default settings, the part each field plays in the comparisons, and the reading of
 * unusual boxes and divisors. The field test is driven by a table: each row changes one field of a
 * default record, which is then compared with an untouched one. Nothing forces a new field into
 * that table, so its row has to be added by hand.
 */
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"

#include <gtest/gtest.h>

#include <functional>

using NmMediaProcessing::SmVideoDecoderSettings;

TEST(VideoDecoderSettings, DefaultsAreThoseTheDecodersExpect)
{
    // Callers that set nothing rely on these values, so changing a default has to be deliberate.
    const SmVideoDecoderSettings s;
    EXPECT_EQ(1u, s.m_scaleDivisor);
    EXPECT_EQ(1u, s.m_decoderImplementation);
    EXPECT_TRUE(s.m_outputEnabled);
    EXPECT_TRUE(s.m_gpuOutput);
    EXPECT_FALSE(s.m_flag4);
    EXPECT_EQ(-1, s.m_maxWidth);
    EXPECT_EQ(-1, s.m_maxHeight);
    EXPECT_TRUE(s.HasUnboundedSize());
}

TEST(VideoDecoderSettings, EachFieldTakesPartAsItsRoleSays)
{
    using Change = std::function<void(SmVideoDecoderSettings&)>;
    const struct
    {
        const char* field;
        Change change;
        // The results expected against the defaults: equal by operator==, needing recreation,
        // differing in scaling. Only scaleDivisor expects both of the last two, and only flag2
        // expects to remain equal.
        bool equal;
        bool recreation;
        bool scaling;
    } cases[] = {
        {"decodingMode", [](auto& s) { s.m_decodingMode = 2; }, false, true, false},
        {"option1", [](auto& s) { s.m_option1 = 1; }, false, true, false},
        {"option2", [](auto& s) { s.m_option2 = 1; }, false, true, false},
        {"outputEnabled", [](auto& s) { s.m_outputEnabled = false; }, false, true, false},
        {"flag1", [](auto& s) { s.m_flag1 = true; }, false, true, false},
        {"lowLatency", [](auto& s) { s.m_lowLatency = true; }, false, true, false},
        {"grayscale", [](auto& s) { s.m_grayscale = true; }, false, true, false},
        {"scaleDivisor", [](auto& s) { s.m_scaleDivisor = 2; }, false, true, true},
        {"threadCount", [](auto& s) { s.m_threadCount = -1; }, false, true, false},
        {"decoderImplementation", [](auto& s) { s.m_decoderImplementation = 7; }, false, true, false},
        {"gpuOutput", [](auto& s) { s.m_gpuOutput = false; }, false, true, false},
        {"maxHeight", [](auto& s) { s.m_maxHeight = 480; }, false, false, true},
        {"maxWidth", [](auto& s) { s.m_maxWidth = 640; }, false, false, true},
        {"flag2", [](auto& s) { s.m_flag2 = true; }, true, false, false},
        {"flag3", [](auto& s) { s.m_flag3 = true; }, false, true, false},
        {"outputOption", [](auto& s) { s.m_outputOption = 1; }, false, true, false},
        {"flag4", [](auto& s) { s.m_flag4 = true; }, false, true, false},
    };
    const SmVideoDecoderSettings defaults;
    for (const auto& c : cases)
    {
        // A fresh record for each row keeps the changes of earlier rows out of the comparison.
        SmVideoDecoderSettings changed;
        c.change(changed);
        EXPECT_EQ(c.equal, changed == defaults) << c.field;
        EXPECT_EQ(!c.equal, changed != defaults) << c.field;
        // The changed record is second here and first in the next check; both functions test plain
        // inequality, so the order does not matter.
        EXPECT_EQ(c.recreation, SmVideoDecoderSettings::RequiresRecreation(defaults, changed)) << c.field;
        EXPECT_EQ(c.scaling, SmVideoDecoderSettings::ScalingDiffers(changed, defaults)) << c.field;
    }
    SmVideoDecoderSettings boxed;
    // Width alone is not a box: the height is still -1, so the size counts as unbounded until both
    // sides are set.
    boxed.m_maxWidth = 640;
    EXPECT_TRUE(boxed.HasUnboundedSize());
    boxed.m_maxHeight = 480;
    EXPECT_FALSE(boxed.HasUnboundedSize());
}

TEST(VideoDecoderSettings, EveryNegativeSideMeansNoBoxAndDivisorZeroReadsAsOne)
{
    const struct
    {
        int32_t maxWidth;
        int32_t maxHeight;
        // One negative side is enough for true, whatever the other holds. The 0 by 0 row shows
        // that zero is a real bound, not a missing one.
        bool unbounded;
    } boxes[] = {{-1, -1, true},         {640, -1, true}, {-2, 480, true},
                 {640, INT32_MIN, true}, {0, 0, false},   {640, 480, false}};
    for (const auto& box : boxes)
    {
        SmVideoDecoderSettings s;
        s.m_maxWidth = box.maxWidth;
        s.m_maxHeight = box.maxHeight;
        EXPECT_EQ(box.unbounded, s.HasUnboundedSize()) << box.maxWidth << "x" << box.maxHeight;
    }
    for (const auto& [stored, read] : {std::pair<uint32_t, uint32_t>{0, 1}, {1, 1}, {2, 2}, {8, 8}})
    {
        SmVideoDecoderSettings s;
        s.m_scaleDivisor = stored;
        EXPECT_EQ(read, s.ScaleDivisor()) << stored;
        // Reading through ScaleDivisor leaves the field alone: a stored 0 reads as 1 but stays 0.
        EXPECT_EQ(stored, s.m_scaleDivisor);
    }
}
