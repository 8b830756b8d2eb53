/*
 * The tests run the log against real files in a temporary directory while a simulated clock
 * supplies the time, so a rollover at midnight or a retention of days takes no waiting. A test
 * opens the log through the fixture, sets an instant with At, adds entries and then compares file
 * names and exact bytes on disk. Since the log picks the day and removes expired files when an
 * entry arrives, a clock change shows its effect at the next entry. Failures come from an injected
 * open fault, a directory path that runs through a plain file, and a lowered file size limit.
 */
#include "Primitives/Log/Log.h"
#include "Primitives/Log/LogError.h"

#include "Primitives/File/FileError.h"
#include "Primitives/Thread/Thread.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using NmLog::CmLog;
using NmLog::CmLogError;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Binary mode keeps the CR LF pairs visible to the comparisons. A file that cannot be opened reads
// as an empty string, so a missing file fails a comparison with expected text instead of throwing.
std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An existing file is replaced. The temporary stream closes at the end of the statement, so the
// text is in the file before the log looks at it.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The local time of an instant as Python's zoneinfo writes it in a log line's form.
std::string PythonLocalTime(const CmTimeStamp& instant, const std::string& zone)
{
    // The instant goes over as milliseconds since the epoch and comes back as ISO text with a
    // space and three decimals, which gives an expected value computed without the log's own time
    // code.
    std::string time =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() +
                                     " -c \"from datetime import datetime; from zoneinfo import ZoneInfo; "
                                     "print(datetime.fromtimestamp(" +
                                     std::to_string(instant.GetMilliseconds()) + " / 1000, ZoneInfo('" + zone +
                                     "')).isoformat(sep=' ', timespec='milliseconds'))\"");
    // Python's print ends with a newline, which is cut here. The check guards against a command
    // without output, because pop_back on an empty string is undefined.
    if (!time.empty())
        time.pop_back();
    return time;
}

// A set makes the comparison independent of the order in which the directory yields its entries,
// which is unspecified.
std::set<std::string> Names(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// A log in a fresh directory, in Berlin's zone, whose clock the test sets.
class LogFiles : public testing::Test
{
protected:
    // The final false makes the fields local time, read in the zone that m_zone sets;
    // TakesTheOffsetOfTheInstant passes true for UTC. The clock wants nanoseconds, hence the
    // factor of a million on the milliseconds. m_now keeps the instant for later comparison.
    void At(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
            int32_t millisecond = 0)
    {
        m_now = CmTimeStamp(year, month, day, hour, minute, second, millisecond, false);
        m_clock.SetRealTimeNanoseconds(m_now.GetMilliseconds() * 1'000'000);
    }
    std::string File(const std::string& name) const { return m_directory + "/" + name; }
    // The default maximum of 1 << 20 is 1,048,576 bytes, far above what the tests relying on it
    // write, so size rollover stays out of their way.
    void OpenLog(uint32_t daysToKeep = 30, uint64_t maximumSize = 1 << 20)
    {
        m_log.Open(NmFile::CmDirectory(m_directory), "events", daysToKeep, maximumSize);
    }

    // Members are destroyed in reverse order: the log goes first, while the clock, the fault
    // scope, the zone and the directory it uses still exist. Keep m_log last.
    NmTestSupport::CmTempDirectory m_temp;
    NmTestSupport::CmScopedTimeZone m_zone{"Europe/Berlin"};
    NmPlatform::CmFileFaultScope m_faults;
    // Two levels below the temporary directory, neither of them present at the start, so Open has
    // to create the parent as well.
    std::string m_directory = m_temp / "logs/events";
    // Retries of an open sleep: they move the clock at once.
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    CmTimeStamp m_now;
    CmLog m_log;
};
} // namespace

TEST_F(LogFiles, FirstEntryNamesTheFileAndFormatsTheLine)
{
    // With this mask a file requested as 0666 would come out as rw-rw-r--, so the mode check at
    // the end can tell the log's own permissions from the process default. The mask is
    // process-wide and is put back after the last entry.
    const mode_t previous = ::umask(002);
    OpenLog();
    EXPECT_TRUE(std::filesystem::is_directory(m_directory));
    At(2024, 5, 3, 14, 22, 1, 123);
    m_log.AddLogEntry("WARNING", "Bank attached.");
    m_log.AddLogEntry("INFO", "Second.");
    m_log.AddLogEntry("VERYLONGSEVERITY", "Third.");
    ::umask(previous);

    EXPECT_EQ(std::set<std::string>{"events_2024_05_03-1.log"}, Names(m_directory));
    std::string id = std::to_string(NmThread::CmThread::CurrentThreadId());
    // The id is right-aligned to six characters, so 4321 becomes two spaces and 4321. The min
    // keeps the unsigned subtraction from wrapping when an id is longer than six digits; then
    // nothing is inserted.
    id.insert(0, 6 - std::min<size_t>(6, id.size()), ' ');
    // The time as Python writes the same instant in the same zone.
    const std::string time = PythonLocalTime(m_now, "Europe/Berlin");
    EXPECT_EQ("2024-05-03 14:22:01.123+02:00", time);
    // A line end precedes an entry rather than following it, so the file starts with CR LF and has
    // none at its end. WARNING gets four spaces to reach 11 characters, while the 16 characters of
    // the last severity are neither padded nor cut.
    EXPECT_EQ("\r\n" + time + " [" + id + "] WARNING     - Bank attached.\r\n" + time + " [" + id +
                  "] INFO        - Second.\r\n" + time + " [" + id + "] VERYLONGSEVERITY - Third.",
              Read(File("events_2024_05_03-1.log")));
    // Readable by the group, written by the owner alone, even where new files would be group-writable.
    EXPECT_EQ("-rw-r--r--\n", NmTestSupport::CommandOutput("stat -c %A '" + File("events_2024_05_03-1.log") + "'"));
}

// The line's time and the file's day are the local time the zone had at that instant: Moscow
// kept +04:00 in 2014 until 26 October and +03:00 after it, a change of standard time within
// the year.
TEST_F(LogFiles, TakesTheOffsetOfTheInstant)
{
    NmTestSupport::CmScopedTimeZone moscow("Europe/Moscow");
    OpenLog();
    // 20:30 UTC is 23:30 in Moscow at +03:00. With the +04:00 of earlier that year it would be
    // 00:30 on the 15th, so a wrong offset would show in the file name as well as in the line.
    const CmTimeStamp instant(2014, 11, 14, 20, 30, 0, 250, true);
    m_clock.SetRealTimeNanoseconds(instant.GetMilliseconds() * 1'000'000);
    m_log.AddLogEntry("INFO", "Late.");
    const std::string time = PythonLocalTime(instant, "Europe/Moscow");
    EXPECT_EQ("2014-11-14 23:30:00.250+03:00", time);
    EXPECT_EQ(std::set<std::string>{"events_2014_11_14-1.log"}, Names(m_directory));
    EXPECT_EQ(0u, Read(File("events_2014_11_14-1.log")).find("\r\n" + time + " ["));
}

TEST_F(LogFiles, RollsOverBySizeAndDate)
{
    OpenLog(30, 24);
    At(2024, 5, 3, 23, 59, 58);
    m_log.AddLogEntryNoFormatting("0123456789", true, true); // 12 bytes
    m_log.AddLogEntryNoFormatting("0123456789", true, true); // 24: still fits
    // The lone LF is written as CR LF, and the size check counts the converted text: 2 + 1 + 2 + 1
    // = 6 bytes, and 24 + 6 = 30 exceeds 24.
    m_log.AddLogEntryNoFormatting("a\nb", true, true);       // 6 more: the next file
    m_log.AddLogEntryNoFormatting(std::string(40, 'x'), false, true);
    EXPECT_EQ("\r\n0123456789\r\n0123456789", Read(File("events_2024_05_03-1.log")));
    EXPECT_EQ("\r\na\r\nb", Read(File("events_2024_05_03-2.log")));
    // An entry larger than the maximum still goes into a file of its own.
    EXPECT_EQ(std::string(40, 'x'), Read(File("events_2024_05_03-3.log")));

    At(2024, 5, 4, 0, 0, 1);
    m_log.AddLogEntryNoFormatting("tomorrow", false, true);
    EXPECT_EQ("tomorrow", Read(File("events_2024_05_04-1.log")));

    m_log.Close();
    // With a maximum of 0 no entry fits behind another. File 1 of the day already holds 8 bytes,
    // so "a" opens file 2 and "b" opens file 3.
    OpenLog(30, 0);
    m_log.AddLogEntryNoFormatting("a", false, true);
    m_log.AddLogEntryNoFormatting("b", false, true);
    EXPECT_EQ("a", Read(File("events_2024_05_04-2.log")));
    EXPECT_EQ("b", Read(File("events_2024_05_04-3.log")));
}

TEST_F(LogFiles, ReopenContinuesTodaysFileAndKeepsForeignNames)
{
    std::filesystem::create_directories(m_directory);
    // One reason per name for not belonging to the log: extension, letter case, a longer base
    // name, an impossible date, number 0, a number that is no number, and a two-digit year.
    const char* foreign[] = {"events_2024_05_03-2.txt", "Events_2024_05_03-2.log", "xevents_2024_05_03-2.log",
                             "events_2024_13_40-1.log", "events_2024_05_03-0.log", "events_2024_05_03-x.log",
                             "events_24_05_03-1.log"};
    for (const char* name : foreign)
        Write(File(name), "foreign");
    Write(File("events_2024_05_03-1.log"), "one");
    Write(File("events_2024_05_03-2.log"), "two");
    OpenLog(30, 100);
    At(2024, 5, 3, 12, 0, 0);
    // File 2 has 3 of its 100 bytes in use, so the entry is appended to it; file 1 is left alone
    // although it has room too.
    m_log.AddLogEntryNoFormatting("+", false, true);
    EXPECT_EQ("two+", Read(File("events_2024_05_03-2.log")));
    EXPECT_EQ("one", Read(File("events_2024_05_03-1.log")));

    // Ten days later with a week kept: every file of the log goes, the foreign ones stay.
    At(2024, 5, 13, 12, 0, 0);
    m_log.Close();
    OpenLog(7, 100);
    m_log.AddLogEntryNoFormatting("later", false, true);
    std::set<std::string> expected(std::begin(foreign), std::end(foreign));
    expected.insert("events_2024_05_13-1.log");
    EXPECT_EQ(expected, Names(m_directory));
}

TEST_F(LogFiles, KeepsTheRetentionInCalendarDays)
{
    std::filesystem::create_directories(m_directory);
    for (int day = 1; day <= 10; ++day)
        Write(File("events_2024_05_" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-1.log"), "old");
    Write(File("events_2024_05_03-2.log"), "old");
    Write(File("events_2024_05_02-3.log"), "old"); // file 2 of that day is missing: a gap
    // Seven days count today: on the 10th the 4th to the 10th stay, and the 1st to the 3rd go with
    // their higher-numbered files.
    OpenLog(7, 100);
    At(2024, 5, 10, 8, 0, 0);
    m_log.AddLogEntryNoFormatting("new", false, true);
    std::set<std::string> expected;
    for (int day = 4; day <= 10; ++day)
        expected.insert("events_2024_05_" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-1.log");
    EXPECT_EQ(expected, Names(m_directory));
    EXPECT_EQ("oldnew", Read(File("events_2024_05_10-1.log")));

    // Files removed by someone else are no reason to fail.
    std::filesystem::remove(File("events_2024_05_04-1.log"));
    // On the 11th the kept days start at the 5th, so the log now has to delete the file of the 4th
    // that was just removed behind its back.
    At(2024, 5, 11, 8, 0, 0);
    m_log.AddLogEntryNoFormatting("next day", false, true);
    EXPECT_EQ(0u, Names(m_directory).count("events_2024_05_04-1.log"));

    // With no day kept, today's file goes too, but the entry is not lost with it.
    m_log.Close();
    // With zero days even today is expired, so an entry first deletes the file holding the
    // previous one and then starts number 1 again. After two entries just "second" is left.
    OpenLog(0, 100);
    m_log.AddLogEntryNoFormatting("first", false, true);
    m_log.AddLogEntryNoFormatting("second", false, true);
    EXPECT_EQ("second", Read(File("events_2024_05_11-1.log")));
}

TEST_F(LogFiles, ReportsItsErrors)
{
    try
    {
        m_log.AddLogEntryNoFormatting("x", false, true);
        ADD_FAILURE();
    }
    catch (const CmLogError& error)
    {
        EXPECT_EQ(NmLog::LogErrorAddEntry, error.GetErrorCode());
        EXPECT_STREQ("Error adding log entry!", error.what());
        EXPECT_EQ("The log must be opened before an entry can be added", error.GetInnerError()->GetMessage());
    }
    OpenLog();
    try
    {
        OpenLog();
        ADD_FAILURE();
    }
    catch (const CmLogError& error)
    {
        EXPECT_EQ(NmLog::LogErrorOpen, error.GetErrorCode());
        EXPECT_STREQ("Opening log failed because it is already open!", error.what());
    }
    // A regular file in the place of a parent directory makes creating plain/sub impossible.
    Write(m_temp / "plain", "x");
    CmLog other;
    try
    {
        other.Open(NmFile::CmDirectory(m_temp / "plain/sub"), "events", 1, 1);
        ADD_FAILURE();
    }
    catch (const CmLogError& error)
    {
        EXPECT_EQ(NmLog::LogErrorOpen, error.GetErrorCode());
        EXPECT_STREQ("Error creating log file directory!", error.what());
    }

    // A file that stays locked through every retry: the entry is reported, not dropped, and the
    // next entry gets the same file once it opens.
    At(2024, 5, 3, 9, 0, 0);
    const std::string file = File("events_2024_05_03-1.log");
    // The first entry uses up the injected failures with its retries, which is why the second one
    // succeeds without the test lifting the fault.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, file, NmPlatform::ErrorSharingViolation, 6);
    try
    {
        m_log.AddLogEntryNoFormatting("lost?", false, true);
        ADD_FAILURE();
    }
    catch (const CmLogError& error)
    {
        EXPECT_EQ(NmLog::LogErrorAddEntry, error.GetErrorCode());
        // The log's error wraps the file error that caused it. The assertion that follows stops
        // the test before a null pointer could be used.
        auto inner = dynamic_cast<const NmFile::CmFileError*>(error.GetInnerError());
        ASSERT_NE(nullptr, inner);
        EXPECT_EQ(NmFile::FileErrorOpen, inner->GetErrorCode());
        EXPECT_EQ("Failed to open file '" + file + "'!", inner->GetMessage());
    }
    m_log.AddLogEntryNoFormatting("kept", false, true);
    EXPECT_EQ("kept", Read(file));
}

TEST_F(LogFiles, AWriteThatFailsIsReported)
{
    // This style runs the child from a fresh start of the test program, so the signal setting and
    // the size limit below stay out of the parent process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A file size limit makes the file system refuse the second entry.
    auto writeBeyondTheLimit = [this]
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored from here on, because its default action would kill the child at the
        // limit; ignored, the write fails with an error that the log can report.
        OpenLog();
        At(2024, 5, 3, 9, 0, 0);
        m_log.AddLogEntryNoFormatting(std::string(100, 'a'), false, true);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Just the soft limit is lowered, and it may be raised again up to the hard limit without
        // privileges.
        const rlim_t unlimited = limit.rlim_max;
        limit.rlim_cur = 150;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try
        {
            // The entry needs 102 bytes after the 100 already there, but the limit is 150. The
            // system may take its first 50 bytes before refusing, and that remainder is what the
            // log has to cut off.
            m_log.AddLogEntryNoFormatting(std::string(100, 'b'), true, true);
        }
        catch (const CmLogError& error)
        {
            // The exit status tells the parent what happened: 3 is success, 4 a wrong error, 5 no
            // error, 6 leftovers of the failed entry, 7 a wrong file after the next entry.
            const bool reported = error.GetErrorCode() == NmLog::LogErrorAddEntry &&
                                  error.GetInnerError()->GetMessage().find("Failed to write to file") == 0;
            if (!reported)
                std::_Exit(4);
            // Nothing of the failed entry stays, and the next one follows the last whole entry.
            if (Read(File("events_2024_05_03-1.log")) != std::string(100, 'a'))
                std::_Exit(6);
            limit.rlim_cur = unlimited;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            m_log.AddLogEntryNoFormatting("c", true, true);
            std::_Exit(Read(File("events_2024_05_03-1.log")) == std::string(100, 'a') + "\r\nc" ? 3 : 7);
        }
        std::_Exit(5);
    };
    EXPECT_EXIT(writeBeyondTheLimit(), testing::ExitedWithCode(3), "");
}

TEST_F(LogFiles, ThreadsAddEntriesSafely)
{
    // An entry takes about 72 bytes, so 200 of them make roughly 14 KB and the threads also meet
    // at several rollovers.
    OpenLog(30, 4096);
    At(2024, 5, 3, 9, 0, 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back(
            [this, t]
            {
                for (int i = 0; i < 50; ++i)
                    m_log.AddLogEntry("INFO", "writer " + std::to_string(t) + " entry " + std::to_string(i));
            });
    // The files are read after the joins, when no writer is adding entries.
    for (std::thread& writer : writers)
        writer.join();
    size_t lines = 0;
    std::set<std::string> ids;
    for (const std::string& name : Names(m_directory))
    {
        const std::string text = Read(File(name));
        EXPECT_LE(text.size(), 4096u) << name;
        // CR LF occurs once per entry, at its start, so counting the pairs counts entries; the
        // step of 2 moves past the pair just found.
        for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        {
            ++lines;
            // The first brackets after the line end enclose the thread id, as the time before them
            // contains none.
            const size_t open = text.find('[', at), close = text.find(']', at);
            ids.insert(text.substr(open + 1, close - open - 1));
        }
    }
    EXPECT_EQ(200u, lines);
    EXPECT_EQ(4u, ids.size());
}
