// The motion check's decisions over level sequences with image times, its settings and the
// errors that change nothing.
#include "MediaProcessing/Utilities/MotionDetection/BaseMotionCheck.h"

#include "MediaProcessing/Utilities/MotionDetection/BasicMotionSourceInformation.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionImageTestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace NmMediaProcessing;
using NmMediaProcessing::NmMotionTest::IntegrityErrorOf;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Notes every notification as "on@MS" or "off@MS", MS the image time in milliseconds.
class CmRecordingCheck final : public CmBaseMotionCheck
{
public:
    explicit CmRecordingCheck(std::vector<std::string>& log)
        : m_log(&log)
    {
    }
    ImMotionCheck* Clone() const override { return new CmRecordingCheck(*this); }

private:
    void OnMotionOn(double, const ImBasicMotionSourceInformation& information) override
    {
        m_log->push_back("on@" + std::to_string(information.GetTimeStamp().GetMilliseconds() - kStart));
    }
    void OnMotionOff(double, const ImBasicMotionSourceInformation& information) override
    {
        m_log->push_back("off@" + std::to_string(information.GetTimeStamp().GetMilliseconds() - kStart));
    }

public:
    static constexpr int64_t kStart = 1700000000000;

private:
    std::vector<std::string>* m_log;
};

// Feeds (milliseconds after the start, level) pairs; each level comes with an image of that time.
void Feed(ImMotionCheck& check, const std::vector<std::pair<int64_t, double>>& levels)
{
    CmImage image = NmMotionTest::MakeImage(2, 2, Gray, BT601);
    for (const auto& [ms, level] : levels)
    {
        image.GetAttributes().m_timeStamp = CmTimeStamp(CmRecordingCheck::kStart + ms);
        check.CheckMotionLevel(level, CmBasicMotionSourceInformation(image));
    }
}

} // namespace

TEST(BaseMotionCheck, DecisionsFollowTheLevelsAndTheDelays)
{
    const struct
    {
        const char* name;
        double on, off;
        int64_t onDelayMs, offDelayMs;
        std::vector<std::pair<int64_t, double>> levels;
        std::vector<std::string> expected;
    } cases[] = {
        // The chain element's defaults: equal levels, no delays; repeats notify nothing.
        {"equal levels",
         0.1,
         0.1,
         0,
         0,
         {{0, 0.1}, {40, 0.5}, {80, 0.0999}, {120, 0.0999}, {160, 0.1}},
         {"on@0", "off@80", "on@160"}},
        // Level 0 is above an on level of 0, and nothing is below an off level of 0.
        {"zero levels", 0.0, 0.0, 0, 0, {{0, 0.0}, {40, 0.0}}, {"on@0"}},
        // On after 2 s: at exactly 2 s after the first level above.
        {"on delay",
         0.5,
         0.2,
         2000,
         0,
         {{0, 0.6}, {1000, 0.6}, {1999, 0.9}, {2000, 0.6}, {3000, 0.1}},
         {"on@2000", "off@3000"}},
        // Between the levels the wait goes on from its start; below drops it without a word.
        {"wait between", 0.5, 0.2, 2000, 0, {{0, 0.6}, {1000, 0.3}, {2000, 0.6}}, {"on@2000"}},
        {"dropped", 0.5, 0.2, 2000, 0, {{0, 0.6}, {1000, 0.1}, {2000, 0.6}, {3999, 0.6}, {4000, 0.6}}, {"on@4000"}},
        // Off after 1 s below; a level above meanwhile keeps the motion without a new on.
        {"off delay",
         0.5,
         0.2,
         0,
         1000,
         {{0, 0.6}, {100, 0.1}, {600, 0.7}, {700, 0.1}, {1200, 0.3}, {1699, 0.1}, {1700, 0.1}},
         {"on@0", "off@1700"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        CmRecordingCheck check(log);
        check.SetOnAndOffLevel(c.on, c.off);
        check.SetOnDelay(CmTimeSpan::FromTicks(c.onDelayMs * CmTimeSpan::TicksPerMillisecond));
        check.SetOffDelay(CmTimeSpan::FromTicks(c.offDelayMs * CmTimeSpan::TicksPerMillisecond));
        Feed(check, c.levels);
        EXPECT_EQ(c.expected, log);
    }
}

// Reset and clones: a reset check is off without a notification; a clone carries the state on
// by itself.
TEST(BaseMotionCheck, ResetAndClonesKeepTheirOwnState)
{
    std::vector<std::string> log;
    CmRecordingCheck check(log);
    check.SetOnAndOffLevel(0.5, 0.5);
    Feed(check, {{0, 0.9}});
    const std::unique_ptr<ImMotionCheck> clone(check.Clone());
    check.Reset();
    Feed(check, {{40, 0.9}});
    Feed(*clone, {{80, 0.9}, {120, 0.1}});
    EXPECT_EQ((std::vector<std::string>{"on@0", "on@40", "off@120"}), log);

    // A zero delay set while switching on switches at the next level above.
    log.clear();
    check.Reset();
    check.SetOnDelay(CmTimeSpan(0, 0, 0, 10));
    Feed(check, {{0, 0.9}});
    check.SetOnDelay(CmTimeSpan());
    Feed(check, {{40, 0.9}});
    EXPECT_EQ((std::vector<std::string>{"on@40"}), log);
}

TEST(BaseMotionCheck, SettingsAreCheckedAndFailuresChangeNothing)
{
    std::vector<std::string> log;
    CmRecordingCheck check(log);
    EXPECT_EQ(std::make_pair(2, std::string("Motion-on level must be set before checking")),
              IntegrityErrorOf(
                  [&] {
                      Feed(check, {{0, 0.5}});
                  }));
    const std::string onMessage = "Invalid motion-on level value (must be between 0.0 and 1.0)";
    const std::string offMessage = "Invalid motion-off level value (must be between 0.0 and 1.0)";
    const std::string order = "Off Level must be lower than or equal to the On Level";
    const struct
    {
        double on, off;
        std::string message;
    } levels[] = {{0.5, 0.6, order},       {-0.1, 0.0, onMessage}, {1.5, 0.2, onMessage},
                  {0.5, -0.1, offMessage}, {1.0, 1.0, ""},         {0.0, 0.0, ""}};
    for (const auto& l : levels)
    {
        const auto error = IntegrityErrorOf([&] { check.SetOnAndOffLevel(l.on, l.off); });
        EXPECT_EQ(l.message.empty() ? std::make_pair(-1, std::string()) : std::make_pair(2, l.message), error)
            << l.on << " " << l.off;
    }
    // The last accepted levels, 0 and 0, are in force: level 0 switches on.
    Feed(check, {{0, 0.0}});
    EXPECT_EQ(std::vector<std::string>{"on@0"}, log);
    EXPECT_EQ(2, IntegrityErrorOf([&] { check.SetOnDelay(CmTimeSpan::FromTicks(-1)); }).first);
    EXPECT_EQ(2, IntegrityErrorOf([&] { check.SetOffDelay(CmTimeSpan::FromTicks(-1)); }).first);
    // Refused delays were not stored: motion still ends at once.
    check.SetOnAndOffLevel(0.5, 0.5);
    Feed(check, {{40, 0.1}});
    EXPECT_EQ((std::vector<std::string>{"on@0", "off@40"}), log);
}
