#include "Database/Core/EventLogger.h"
#include "Database/Core/EventQueue.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
struct SmLine
{
    std::string time;
    std::string level;
    std::string text;
};

// Every line of every log file of the folder, split by the log's layout.
std::vector<SmLine> LogLines(const std::filesystem::path& directory)
{
    static const std::regex layout(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\S* \[ *\d+\] (.{11}) - (.*)$)");
    std::vector<SmLine> lines;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, layout)) << line;
            if (match.size() == 4)
            {
                std::string level = match[2];
                level.erase(level.find_last_not_of(' ') + 1);
                lines.push_back({match[1], level, match[3]});
            }
        }
    }
    return lines;
}

std::string PythonUtcTime(int64_t milliseconds)
{
    std::string time = NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() +
        " -c \"from datetime import datetime, timezone; print(datetime.fromtimestamp(" + std::to_string(milliseconds) +
        " / 1000, timezone.utc).strftime('%Y-%m-%d %H:%M:%S.%f')[:-3])\"");
    if (!time.empty())
        time.pop_back();
    return time;
}

SmLogSettings Settings(const NmTestSupport::CmTempDirectory& directory, uint32_t traceMode, const std::string& flags)
{
    return {(directory.Path() / "log").string(), "database", 30, 1 << 20, traceMode, flags};
}
} // namespace

TEST(EventLogger, WritesEventsAndLogCallsWithTheirLevels)
{
    const NmTestSupport::CmScopedTimeZone zone("UTC");
    NmPlatform::CmSimulatedClock clock;
    const int64_t at = 1'798'371'045'678;
    clock.SetRealTimeNanoseconds(at * 1'000'000);
    const NmTestSupport::CmTempDirectory directory;
    CmEventLogger logger;
    CmEventQueue queue(&logger, 0);
    queue.AddListenerForAllEvents(&logger, false);
    queue.LogInfo("before the log is open");
    logger.Open(Settings(directory, 0, "not parsed"));
    for (uint32_t severity = 0; severity <= 5; ++severity)
        queue.PostEvent(SmEvent(severity, severity, "severity " + std::to_string(severity)));
    queue.LogInfo("info");
    queue.LogWarning("warning");
    queue.LogError("error");
    queue.LogFatal("fatal");
    queue.LogTrace(3, "trace");
    logger.Close();
    queue.LogInfo("after close");
    queue.RemoveAllListeners();

    const std::vector<SmLine> lines = LogLines(directory.Path() / "log");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"INFO", "severity 0"},        {"WARNING", "severity 1"}, {"ERROR", "severity 2"},
        {"FATAL ERROR", "severity 3"}, {"INFO", "severity 5"},    {"INFO", "info"},
        {"WARNING", "warning"},        {"ERROR", "error"},        {"FATAL", "fatal"},
    };
    ASSERT_EQ(expected.size(), lines.size());
    const std::string time = PythonUtcTime(at);
    ASSERT_FALSE(time.empty());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, lines[i].level);
        EXPECT_EQ(expected[i].second, lines[i].text);
        EXPECT_EQ(time, lines[i].time);
    }
}

TEST(EventLogger, TraceFlags)
{
    struct SmCase
    {
        uint32_t mode;
        const char* flags;
        std::vector<uint16_t> enabled;
        bool errorLogged;
    };
    const SmCase cases[] = {
        {1, "3,17", {3, 17}, false}, {1, " 5,65539", {5, 3}, false}, // leading blanks allowed; cut to 16 bits
        {1, "3,x", {}, true},        {1, "99999999999", {}, true},   {0, "3,x", {}, false}, {0, "3,17", {}, false},
        {2, "3", {}, false},
    };
    for (const SmCase& traceCase : cases)
    {
        SCOPED_TRACE(traceCase.flags);
        const NmTestSupport::CmTempDirectory directory;
        CmEventLogger logger;
        logger.Open(Settings(directory, traceCase.mode, traceCase.flags));
        for (uint16_t flag : {3, 5, 17, 18})
        {
            const bool enabled =
                std::find(traceCase.enabled.begin(), traceCase.enabled.end(), flag) != traceCase.enabled.end();
            EXPECT_EQ(enabled, logger.IsTraceEnabled(flag)) << flag;
            logger.LogTrace(flag, "trace " + std::to_string(flag));
        }
        logger.Close();
        size_t traces = 0;
        size_t errors = 0;
        for (const SmLine& line : LogLines(directory.Path() / "log"))
        {
            if (line.level == "TRACE")
                ++traces;
            if (line.level == "ERROR")
            {
                ++errors;
                EXPECT_EQ(0u, line.text.rfind(std::string("unable to parse trace flags") + traceCase.flags, 0));
            }
        }
        EXPECT_EQ(traceCase.enabled.size(), traces);
        EXPECT_EQ(traceCase.errorLogged ? 1u : 0u, errors);
    }
}
