/*
 * Checks the logger's texts against exact expected strings: the starting values, counting from
 * them, queue figures, the figures written at a key frame, and the key descriptions. Each test
 * works on loggers of its own and reads them through GetValues, which returns a copy, so a result
 * has to be fetched again after each change. Frame times are built by At as offsets from a fixed
 * start.
 */
#include "Toolkits/Renderer/DiagnosticsLogger.h"

#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace NmToolkit;
using NmTimeStamp::CmTimeStamp;

namespace
{
// The start must not be 0, because the logger takes a key frame time of 0 to mean that none has
// come yet.
const CmTimeStamp Start(1'700'000'000'000);

CmTimeStamp At(int64_t milliseconds)
{
    return CmTimeStamp(Start.GetMilliseconds() + milliseconds);
}
} // namespace

TEST(DiagnosticsLogger, StartsWithTheInitialTextsAndCountsFromThem)
{
    CmDiagnosticsLogger logger;
    const std::map<std::string, std::string> fresh = logger.GetValues();
    // Whole maps are compared, so a key that is missing or added fails as well as a wrong text.
    EXPECT_EQ((std::map<std::string, std::string>{{"GPU Name", ""},
                                                  {"GPU PCI", ""},
                                                  {"Last GOP bitrate (Kbit/s)", "0.0"},
                                                  {"Last GOP length", "0.0"},
                                                  {"Lost frames", "0.0"},
                                                  {"Render queue avg size", "0.0"},
                                                  {"Render queue max size", "0"},
                                                  {"Render queue min size", "-1"},
                                                  {"Render queue overflow count", "0.0"},
                                                  {"Render queue underflow count", "0.0"}}),
              fresh);

    // The text goes from "0.0" to "3" and then to "5": the first increase already drops the
    // decimal form.
    logger.IncreaseValue("Lost frames", 3);
    logger.IncreaseValue("Lost frames", 2);
    logger.SetValue("GPU Name", "not a number");
    logger.IncreaseValue("GPU Name", 4);
    // This is above 2,147,483,647, so the check below would fail if the value passed through a
    // signed 32-bit number.
    logger.SetValue("Last GOP length", 4'000'000'000u);
    logger.OnGpuInformation("Adapter", "0000:01:00.0");
    const std::map<std::string, std::string> values = logger.GetValues();
    EXPECT_EQ("5", values.at("Lost frames"));
    EXPECT_EQ("Adapter", values.at("GPU Name")) << "set after the increase of text that reads 0";
    EXPECT_EQ("0000:01:00.0", values.at("GPU PCI"));
    EXPECT_EQ("4000000000", values.at("Last GOP length"));

    // "Lost" is the beginning of a real key, which shows that only a whole name matches. All three
    // ways of writing by key have to refuse it with the same message.
    for (const auto& action : std::vector<std::function<void()>>{[&] { logger.IncreaseValue("Lost", 1); },
                                                                 [&] { logger.SetValue("Lost", "1"); },
                                                                 [&] { logger.SetValue("Lost", 1u); }})
    {
        try
        {
            action();
            ADD_FAILURE() << "no error";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ("Throwing an out of range exception because the following key does not exist: Lost",
                      error.GetMessage());
        }
    }
}

TEST(DiagnosticsLogger, RenderQueueSizesSinceTheLastReset)
{
    CmDiagnosticsLogger logger;
    // The 9 is larger than the first sizes after the reset. If the maximum survived the reset, the
    // first step would not give "4".
    logger.OnRenderQueueSize(9);
    logger.ResetMeasurements();
    EXPECT_EQ("9", logger.GetValues().at("Render queue min size")) << "the values stay";
    const struct
    {
        int32_t size;
        const char* minimum;
        const char* maximum;
        // The sums are 4, 6, 12 and 22 over 1, 2, 3 and 4 samples. The last mean is 5.5 and is cut
        // to 5.
        const char* average;
    } steps[] = {{4, "4", "4", "4"}, {2, "2", "4", "3"}, {6, "2", "6", "4"}, {10, "2", "10", "5"}};
    for (const auto& step : steps)
    {
        logger.OnRenderQueueSize(step.size);
        const std::map<std::string, std::string> values = logger.GetValues();
        EXPECT_EQ(step.minimum, values.at("Render queue min size")) << step.size;
        EXPECT_EQ(step.maximum, values.at("Render queue max size")) << step.size;
        EXPECT_EQ(step.average, values.at("Render queue avg size")) << step.size;
    }
}

TEST(DiagnosticsLogger, EachKeyFrameWritesTheLastGroupsLengthAndBitRate)
{
    // The figures expected are those left by the last key frame of each list. The first case has
    // no earlier group, yet its key frame already turns "0.0" into "0".
    const struct
    {
        std::vector<std::tuple<bool, uint32_t, int64_t>> frames; // key frame, bytes, milliseconds
        const char* length;
        const char* bitRate;
    } cases[] = {
        {{{true, 1000, 0}}, "0", "0"},
        {{{true, 1000, 0}, {false, 2000, 200}, {false, 3000, 500}, {true, 900, 560}}, "3", "96"},
        {{{true, 1000, 0}, {true, 900, 40}}, "1", "200"},
        // A group without time between its frames keeps the earlier bit rate.
        {{{true, 1000, 0}, {true, 900, 40}, {false, 5, 40}, {true, 8, 40}}, "2", "200"},
    };
    for (const auto& c : cases)
    {
        // A new logger for each case, so no bit rate is carried over from the one before.
        CmDiagnosticsLogger logger;
        for (const auto& [key, bytes, milliseconds] : c.frames)
            logger.OnFrameStatistics(key, bytes, At(milliseconds));
        const std::map<std::string, std::string> values = logger.GetValues();
        EXPECT_EQ(c.length, values.at("Last GOP length")) << c.frames.size();
        EXPECT_EQ(c.bitRate, values.at("Last GOP bitrate (Kbit/s)")) << c.frames.size();
    }

    CmDiagnosticsLogger logger;
    logger.OnFrameStatistics(true, 1000, At(0));
    // This completes a group with a bit rate of 200, so there is something for the reset to
    // forget.
    logger.OnFrameStatistics(true, 1000, At(40));
    logger.ResetMeasurements();
    logger.OnFrameStatistics(false, 5, At(40));
    // The group of two frames lies wholly at 40 ms and has no duration. The stored rate is written
    // again, and after the reset that is 0.
    logger.OnFrameStatistics(true, 1000, At(40));
    EXPECT_EQ("0", logger.GetValues().at("Last GOP bitrate (Kbit/s)")) << "the reset forgot the bit rate";
}

TEST(DiagnosticsLogger, KeyDescriptionsAreFixedForTheProcess)
{
    const ImRendererToolkit::diagnostics_keys_t& keys = CmDiagnosticsLogger::GetKeyInfos();
    // The same address both times: callers may keep the reference and the pointers in it.
    EXPECT_EQ(&keys, &CmDiagnosticsLogger::GetKeyInfos());
    // Every value a logger holds has a description, and there are no descriptions beyond those.
    ASSERT_EQ(CmDiagnosticsLogger().GetValues().size(), keys.size());
    // One sample for each value type used in the table.
    const struct
    {
        const char* key;
        uint32_t valueType;
        const char* description;
    } samples[] = {
        {"Render queue min size", 1, "Smallest size of the buffer of decoded frames."},
        {"Last GOP bitrate (Kbit/s)", 2, "Last GOP Bitrate"},
        {"GPU PCI", 0, "GPU PCI"},
    };
    for (const auto& sample : samples)
    {
        const ImRendererToolkit::ImDiagnosticsKeyInfo* info = keys.at(sample.key);
        EXPECT_EQ(sample.valueType, info->GetValueType()) << sample.key;
        EXPECT_EQ(sample.description, info->GetDescription()) << sample.key;
        EXPECT_EQ(3u, info->GetCategory()) << sample.key;
    }
}
