// A recorder process killed with SIGKILL at random moments while it writes, through the table
// write path and through the socket road, to plain and to encrypted tables: at its next start
// every record acknowledged at least half a second before the kill reads back byte for byte,
// with nobody's help, and no record reads back wrong. Some kills fall in the start itself, while
// the bank's load repairs what the kill before left. A record lost while the disk itself was too
// slow for the promise is counted apart, not failed.
#include "TestSupport/ChildProcess.h"
#include "TestSupport/DiskSyncProbe.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The promise: what the recorder acknowledged this long before the kill is on the disk.
constexpr auto Promise = std::chrono::milliseconds(500);
// The checkpoint that vouches for a record starts at most 200 ms after it and syncs twice (block,
// then index): a disk whose sync takes half the remaining 300 ms is outside the promise.
constexpr auto SlowSync = std::chrono::milliseconds(150);
constexpr int StartLimitMs = 120'000;

struct SmVariant
{
    const char* what;
    bool socketRoad;
    bool encrypted;
};

const SmVariant Variants[] = {
    {"table write path", false, false},
    {"table write path, encrypted", false, true},
    {"socket road", true, false},
    {"socket road, encrypted", true, true},
};

// A table a killed run wrote: the ids it had acknowledged, each with the moment its
// acknowledgement arrived here (no earlier than it was given), and the moment of the kill.
struct SmWritten
{
    std::string table;
    std::vector<std::pair<uint64_t, Clock::time_point>> acknowledged;
    Clock::time_point kill;
};

// What a start read back of the table before: runs of ids that read back whole, and the rest.
struct SmReadBack
{
    bool done = false;
    uint64_t count = 0;
    // The reader that tried the table while the bank loaded: its refused tries, and what its
    // first open one read.
    bool early = false;
    uint64_t refused = 0;
    std::string earlyCount;
    std::map<uint64_t, uint64_t> runs; // first id -> last id
    std::vector<std::string> bad;
};

bool Contains(const SmReadBack& read, uint64_t id)
{
    auto run = read.runs.upper_bound(id);
    if (run == read.runs.begin())
        return false;
    --run;
    return id <= run->second;
}

void Parse(const std::string& line, SmReadBack& read)
{
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "read")
    {
        read.done = true;
        words >> read.count;
    }
    else if (word == "early")
    {
        read.early = true;
        words >> read.refused >> read.earlyCount;
    }
    else if (word == "ok")
    {
        uint64_t first = 0;
        uint64_t last = 0;
        words >> first >> last;
        read.runs[first] = last;
    }
    else if (word == "bad")
        read.bad.push_back(line);
}

// Checks a table's read back against what its run acknowledged; returns how many records the
// promise covered. A lost record is excused, and counted in `excused`, only when the probe saw a
// sync as slow as `SlowSync` between its acknowledgement and the kill.
uint64_t Check(const SmWritten& written, const SmReadBack& read, const std::string& where,
               const NmTestSupport::CmDiskSyncProbe& disk, uint64_t& excused)
{
    EXPECT_TRUE(read.done) << where;
    // A read while the load repairs the table is refused; the first that is not sees it whole.
    EXPECT_TRUE(read.early) << where;
    EXPECT_EQ(std::to_string(read.count), read.earlyCount) << where;
    for (const std::string& bad : read.bad)
        ADD_FAILURE() << bad << " at " << where;
    uint64_t covered = 0;
    for (const auto& [id, at] : written.acknowledged)
    {
        if (at + Promise > written.kill)
            continue;
        if (Contains(read, id))
        {
            ++covered;
            continue;
        }
        if (disk.LongestSyncDuring(at, written.kill) >= SlowSync)
        {
            ++excused;
            continue;
        }
        ADD_FAILURE() << "record " << id << ", acknowledged "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(written.kill - at).count()
                      << " ms before the kill, lost at " << where;
        return covered;
    }
    return covered;
}

std::string ScriptPath()
{
    return (NmTestSupport::SourceDirectory() / "testdata/Database/Server/dbrecorder.py").string();
}

// Waits for the line that begins with `prefix`; the output so far in `seen` for the messages.
bool WaitFor(NmTestSupport::CmChildProcess& child, const std::string& prefix, std::string& line, std::string& seen)
{
    while (child.WaitForLine("", line, StartLimitMs))
    {
        seen += line + "\n";
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

TEST(RecorderCrash, EveryRecordAcknowledgedHalfASecondBeforeAKillComesBack)
{
    NmTestSupport::CmScopedEnvironmentVariable master("QM_DATABASE_DEFAULT_MASTER_PASSWORD", "fourteen chars");
    NmTestSupport::CmTempDirectory root;
    const NmTestSupport::CmDiskSyncProbe disk(root.Path(), std::chrono::milliseconds(100));
    std::mt19937 random(143);
    constexpr uint64_t Cycles = 52;
    std::optional<SmWritten> pending[std::size(Variants)];
    uint64_t covered = 0;
    uint64_t kills = 0;
    uint64_t killsInStart = 0;
    uint64_t refused = 0;
    uint64_t excused = 0;
    for (uint64_t cycle = 0; cycle < Cycles + std::size(Variants); ++cycle)
    {
        const size_t v = cycle % std::size(Variants);
        const SmVariant& variant = Variants[v];
        const bool last = cycle >= Cycles;
        const std::string where = "cycle " + std::to_string(cycle) + ", " + variant.what;
        SCOPED_TRACE(where);
        const std::string writeTable = "cam" + std::to_string(cycle);
        NmTestSupport::CmChildProcess recorder(
            {QM_RECORDER_PROGRAM, root.Path().string(), pending[v] ? pending[v]->table : "-", writeTable,
             variant.socketRoad ? "socket" : "local", variant.encrypted ? "1" : "0"});
        std::string line;
        std::string seen;
        ASSERT_TRUE(WaitFor(recorder, "loading", line, seen)) << seen;

        // Now and then the kill comes while the start loads the bank, repairing the table a
        // kill left before; nothing of it may be lost.
        SmReadBack read;
        if (pending[v] && !last && random() % 6 == 0)
        {
            recorder.Kill(SIGKILL);
            ++kills;
            ++killsInStart;
            EXPECT_EQ(128 + SIGKILL, recorder.Wait(StartLimitMs));
            // Lines written before the kill took effect still count.
            std::istringstream rest(recorder.ReadToEnd(1000).substr(seen.size()));
            while (std::getline(rest, line))
                Parse(line, read);
            if (read.done)
            {
                covered += Check(*pending[v], read, where, disk, excused);
                refused += read.refused;
                pending[v].reset();
            }
            continue;
        }
        bool ready = false;
        while (recorder.WaitForLine("", line, StartLimitMs))
        {
            seen += line + "\n";
            if (line == "ready")
            {
                ready = true;
                break;
            }
            Parse(line, read);
        }
        ASSERT_TRUE(ready) << seen;
        if (pending[v])
        {
            covered += Check(*pending[v], read, where, disk, excused);
            refused += read.refused;
        }
        pending[v].reset();
        if (::testing::Test::HasFailure())
            return;

        SmWritten written{writeTable, {}, {}};
        std::unique_ptr<NmTestSupport::CmChildProcess> client;
        NmTestSupport::CmChildProcess* acknowledging = &recorder;
        if (variant.socketRoad && !last)
        {
            ASSERT_TRUE(WaitFor(recorder, "port ", line, seen)) << seen;
            client = std::make_unique<NmTestSupport::CmChildProcess>(
                std::vector<std::string>{NmTestSupport::PythonPath(), ScriptPath(), line.substr(5), writeTable});
            acknowledging = client.get();
        }
        // A moment from a tenth of a second to 1.3 seconds into the writing; the last round only
        // reads back.
        const Clock::time_point moment = Clock::now() + std::chrono::milliseconds(last ? 0 : 100 + random() % 1200);
        for (Clock::time_point now = Clock::now(); now < moment; now = Clock::now())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(moment - now).count() + 1;
            if (acknowledging->WaitForLine("", line, static_cast<int>(left)) && line.rfind("ack ", 0) == 0)
                written.acknowledged.emplace_back(std::stoull(line.substr(4)), Clock::now());
        }
        recorder.Kill(SIGKILL);
        written.kill = Clock::now();
        ++kills;
        EXPECT_EQ(128 + SIGKILL, recorder.Wait(StartLimitMs)) << recorder.ReadToEnd(1000);
        if (client)
            client->Wait(StartLimitMs);
        if (!last)
            pending[v] = written;
    }
    EXPECT_GE(kills, 50u);
    EXPECT_GE(killsInStart, 1u);
    // The promise covered records in most runs.
    EXPECT_GT(covered, 300u);
    // Reads came while banks loaded.
    EXPECT_GT(refused, 0u);
    std::cout << kills << " kills, " << killsInStart << " in a start, " << covered
              << " records acknowledged half a second before their kill read back, " << refused
              << " reads refused while a bank loaded, " << excused
              << " lost while the disk's syncs were too slow for the promise" << std::endl;
}
} // namespace
