/*
 * Checks the storage of GPU load and memory samples, and its running average, by feeding made-up
 * counter samples and reading back the figures, the adapter list and the dump. Helpers build
 * instance names with the process id, LUID and engine written into the text, since the storage
 * learns these only from the name. A load needs two updates with the same instance, because it
 * comes from the growth of running time against the growth of sample time. Where rounding, number
 * parsing or report layout matter, a Python run computes the expected text independently, and a
 * Python interpreter is therefore needed.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorage.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorageRunningAverage.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace NmHardwareInformation;
using NmPlatform::LUID;

namespace
{
// The low part comes first in the initialiser: this is high 0, low 0x1234, or 4660 as one 64-bit
// number, the form the dumps print.
constexpr LUID Adapter{0x1234, 0};
constexpr LUID Other{0x10, 1};

// The prefix is written as plain text because std::uppercase would turn one made by std::showbase
// into "0X". 0xab gives "0xAB".
std::wstring Hex(uint32_t value)
{
    std::wostringstream text;
    text << L"0x" << std::hex << std::uppercase << value;
    return text.str();
}

// The high part is signed: a negative one carries a minus sign.
std::wstring LuidText(const LUID& luid)
{
    // Widened to 64 bits before the sign change, as negating the smallest 32-bit value would
    // overflow. A high part of -1 becomes "-0x1".
    const std::wstring high = luid.HighPart < 0 ? L"-" + Hex(static_cast<uint32_t>(-int64_t{luid.HighPart}))
                                                : Hex(static_cast<uint32_t>(luid.HighPart));
    return high + L"_" + Hex(luid.LowPart);
}

// Process 4 on engine 0 of Adapter with type VideoDecode gives
// "pid_4_luid_0x0_0x1234_phys_0_eng_0_engtype_VideoDecode". The type stands last and may be empty.
std::wstring EngineName(uint32_t pid, const LUID& luid, uint32_t engine, const std::wstring& type)
{
    return L"pid_" + std::to_wstring(pid) + L"_luid_" + LuidText(luid) + L"_phys_0_eng_" + std::to_wstring(engine) +
           L"_engtype_" + type;
}

// The tests expect `bytes` back unchanged as the adapter's dedicatedMemoryUsage.
SmRawAdapterMemoryData AdapterMemory(uint32_t instance, const LUID& luid, uint64_t bytes)
{
    return {instance, L"luid_" + LuidText(luid) + L"_phys_0", bytes};
}

// Shared bytes come before dedicated ones. The shared bytes of an adapter's processes are expected
// back, added up, as its integratedMemoryUsage.
SmRawProcessMemoryData ProcessMemory(uint32_t instance, uint32_t pid, const LUID& luid, uint64_t shared,
                                     uint64_t dedicated = 0, uint64_t committed = 0)
{
    return {instance, L"pid_" + std::to_wstring(pid) + L"_luid_" + LuidText(luid) + L"_phys_0", shared, dedicated,
            committed};
}

// An engine instance whose second sample shows `ran` of `elapsed` 100-ns units used.
struct SmEngineShare
{
    // The same in both samples, so the storage can pair them; two shares in one feed need
    // different numbers.
    uint32_t instance;
    uint32_t pid;
    LUID luid;
    uint32_t engine;
    std::wstring type;
    uint64_t ran;
    // One second in 100-ns units, so `ran` of 2'500'000 reads as 25 percent.
    uint64_t elapsed = 10'000'000;
};

// Feeds two samples of the engines, so each carries its share of the second.
void FeedShares(ImGpuUtilizationStorage& storage, const std::vector<SmEngineShare>& shares,
                const std::vector<SmRawAdapterMemoryData>& adapters = {},
                const std::vector<SmRawProcessMemoryData>& processes = {})
{
    // Both counters start above zero, so a load taken from the absolute values instead of the
    // differences would come out wrong.
    std::vector<SmRawEngineData> first, second;
    for (const SmEngineShare& share : shares)
    {
        const std::wstring name = EngineName(share.pid, share.luid, share.engine, share.type);
        first.push_back({share.instance, name, 50'000'000, 1'000'000});
        second.push_back({share.instance, name, 50'000'000 + share.elapsed, 1'000'000 + share.ran});
    }
    storage.Update(adapters, first, processes);
    // Memory is passed again because records missing from the newest sample are dropped.
    storage.Update(adapters, second, processes);
}

std::string Python(const std::string& code)
{
    std::string out =
        NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(code));
    // print ends its last line with a newline, while the tests join their own lines without one at
    // the end.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}
} // namespace

TEST(GpuUtilizationStorage, EngineShareIsRunningTimeOverSampleTimeClamped)
{
    // Two samples with one time stamp: nothing run counts as idle, something run as full.
    const struct
    {
        int64_t ran;
        uint64_t elapsed;
        uint32_t decoderLoad;
    } cases[] = {{500'000, 10'000'000, 5},
                 {11'000'000, 10'000'000, 100},
                 {-500'000, 10'000'000, 0},
                 {0, 10'000'000, 0},
                 {0, 0, 0},
                 {5, 0, 100}};
    for (const auto& c : cases)
    {
        // A fresh storage for each case, so that the first sample meets an unknown engine and the
        // second has exactly one predecessor.
        CmGpuUtilizationStorage storage;
        const std::wstring name = EngineName(4, Adapter, 0, L"VideoDecode");
        storage.Update({}, {{7, name, 10'000'000, 1'000'000}}, {});
        ASSERT_TRUE(storage.GetUtilization(Adapter).has_value());
        EXPECT_EQ(0u, storage.GetUtilization(Adapter)->decoderLoad) << "a new engine reads 0";
        // The sum is formed in signed arithmetic before the cast: with -500'000 the running time
        // falls from 1'000'000 to 500'000, a counter going backwards, which must read 0 and not
        // wrap to a huge share.
        storage.Update({}, {{7, name, 10'000'000 + c.elapsed, static_cast<uint64_t>(1'000'000 + c.ran)}}, {});
        EXPECT_EQ(c.decoderLoad, storage.GetUtilization(Adapter)->decoderLoad) << c.ran;
    }
}

TEST(GpuUtilizationStorage, LoadIsTheMeanOverEnginesRoundedHalfAwayFromZero)
{
    // Each case: the shares (in 10^-7 of the sample time) of VideoDecode engines by engine id,
    // with processes sharing an engine listed as separate shares.
    const std::vector<std::vector<std::pair<uint32_t, uint64_t>>> cases = {
        {{0, 3'000'000}, {0, 2'500'000}, {1, 0}}, // 27.5
        {{0, 1'250'000}},                         // 12.5
        {{0, 50'000}},                            // 0.5
        {{0, 7'000'000}, {0, 6'000'000}},         // two processes on one engine: 130
        {{0, 3'450'000}, {1, 1'000'000}, {2, 2'000'000}},
    };
    // One python run rounds every case's mean, one line each.
    std::string python = "from decimal import Decimal, ROUND_HALF_UP\n";
    std::string ours;
    for (const auto& engines : cases)
    {
        CmGpuUtilizationStorage storage;
        std::vector<SmEngineShare> shares;
        python += "sums = {}\n";
        for (const auto& [engine, ran] : engines)
        {
            // Each share gets its own instance and process id, so shares with equal engine ids
            // stand for several processes on one engine.
            shares.push_back({static_cast<uint32_t>(shares.size() + 1), static_cast<uint32_t>(shares.size() + 10),
                              Adapter, engine, L"VideoDecode", ran});
            // A single share is capped at 1.0 but the sum per engine is not: 0.7 and 0.6 on one
            // engine make 130 percent.
            python += "sums[" + std::to_string(engine) + "] = sums.get(" + std::to_string(engine) + ", 0.0) + min(" +
                      std::to_string(ran) + " / 10000000, 1.0)\n";
        }
        // Decimal takes the double's exact value, so only a true tie is rounded up. The last case
        // is 0.645 / 3, 21.5 percent on paper, where the last bits of the floating-point sum can
        // decide between 21 and 22; the order of the additions and operations here therefore
        // matters.
        python += "total = 0.0\nfor k in sorted(sums): total += sums[k]\n"
                  "print(Decimal(total / len(sums) * 100.0).quantize(Decimal(1), rounding=ROUND_HALF_UP))\n";
        FeedShares(storage, shares);
        ASSERT_TRUE(storage.GetUtilization(Adapter).has_value());
        ours += (ours.empty() ? "" : "\n") + std::to_string(storage.GetUtilization(Adapter)->decoderLoad);
    }
    EXPECT_EQ(Python(python), ours) << python;
    // The first case once more with a fixed number, independent of Python: engine 0 has 30 + 25 =
    // 55 percent, engine 1 is idle but still counts in the divisor, and 27.5 rounds to 28.
    CmGpuUtilizationStorage storage;
    FeedShares(storage, {{1, 1, Adapter, 0, L"VideoDecode", 3'000'000},
                         {2, 2, Adapter, 0, L"VideoDecode", 2'500'000},
                         {3, 1, Adapter, 1, L"VideoDecode", 0}});
    EXPECT_EQ(28u, storage.GetUtilization(Adapter)->decoderLoad);
}

TEST(GpuUtilizationStorage, EngineTypesDecideWhatEachLoadCounts)
{
    CmGpuUtilizationStorage storage;
    // Type names are matched with their case: "videodecode" at 90 percent must not count as a
    // decode engine. "Copy" feeds neither load.
    FeedShares(storage,
               {{1, 1, Adapter, 0, L"3D", 1'000'000},
                {2, 1, Adapter, 1, L"Cuda", 4'000'000},
                {3, 1, Adapter, 2, L"videodecode", 9'000'000},
                {4, 1, Other, 0, L"Copy", 9'000'000},
                {5, 1, Other, 1, L"videodecode", 9'000'000}},
               {}, {ProcessMemory(9, 1, Adapter, 3 << 20), ProcessMemory(10, 2, Adapter, 5 << 20)});
    const std::optional<SmGpuUtilization> figure = storage.GetUtilization(Adapter);
    ASSERT_TRUE(figure.has_value());
    // Neither the mean (25) nor the sum (50) of the 10 percent 3D and 40 percent Cuda engines.
    EXPECT_EQ(40u, figure->rendererLoad);
    EXPECT_EQ(40u, figure->decoderLoad) << "CUDA counts for decoding without a decode engine";
    EXPECT_EQ(0u, figure->dedicatedMemoryUsage);
    // The shared memory of both processes, 3 + 5 MiB, though process 2 runs no engine here.
    EXPECT_EQ(8u << 20, figure->integratedMemoryUsage);
    // An adapter can be listed by GetAdapterLuids and still have no figure, so callers have to
    // test the optional even for listed adapters.
    EXPECT_FALSE(storage.GetUtilization(Other).has_value()) << "only engines of other types";
    ASSERT_EQ(2u, storage.GetAdapterLuids().size());
    EXPECT_TRUE(NmMediaProcessing::LuidEquals(Adapter, storage.GetAdapterLuids()[0]));
    EXPECT_TRUE(NmMediaProcessing::LuidEquals(Other, storage.GetAdapterLuids()[1]));

    CmGpuUtilizationStorage empty;
    EXPECT_TRUE(empty.GetAdapterLuids().empty());
    EXPECT_FALSE(empty.GetUtilization(Adapter).has_value());
}

TEST(GpuUtilizationStorage, InstancesThatVanishAreForgottenAndStartAgainAtZero)
{
    CmGpuUtilizationStorage storage;
    const std::wstring name = EngineName(4, Adapter, 0, L"3D");
    storage.Update({AdapterMemory(1, Adapter, 7)}, {{7, name, 10'000'000, 0}}, {});
    storage.Update({AdapterMemory(1, Adapter, 9)}, {{7, name, 20'000'000, 5'000'000}}, {});
    // 5'000'000 of 10'000'000 units; the memory is the newest value, 9, not a sum or mean with the
    // earlier 7.
    EXPECT_EQ(50u, storage.GetUtilization(Adapter)->rendererLoad);
    EXPECT_EQ(9u, storage.GetUtilization(Adapter)->dedicatedMemoryUsage);

    storage.Update({}, {}, {});
    EXPECT_FALSE(storage.GetUtilization(Adapter).has_value());
    EXPECT_TRUE(storage.GetAdapterLuids().empty());
    // Had the storage remembered the sample before the gap, the running time would have grown by
    // 4'000'000 in 10'000'000 units and the load would read 40.
    storage.Update({}, {{7, name, 30'000'000, 9'000'000}}, {});
    EXPECT_EQ(0u, storage.GetUtilization(Adapter)->rendererLoad) << "parsed again as new";
}

TEST(GpuUtilizationStorage, LuidHalvesReadAsPythonReadsHexadecimal)
{
    // Pairs of high and low part around the limits: the high part must fit a signed and the low
    // part an unsigned 32-bit number. Prefixes, signs, leading zeros and either letter case are
    // accepted where Python accepts them.
    const std::vector<std::pair<std::string, std::string>> halves = {
        {"0x0", "0x1"},
        {"0X7FFFFFFF", "0xFFFFFFFF"},
        {"0x80000000", "0x0"},
        {"-0x80000000", "0x0"},
        {"-0x80000001", "0"},
        {"0x0", "0x100000000"},
        {"0x0", "-0x1"},
        {"0x", "0x1"},
        {"0x0", ""},
        {"12g", "1"},
        {"+7", "ab"},
        {"0x0x1", "1"},
        {"0x00000000000001", "0x0000000000FFFFFFFF"},
    };
    // The accepted halves are joined to the signed 64-bit form of a LUID: "+7" and "ab" give 7 *
    // 2^32 + 171 = 30064771243. Out-of-range and unreadable halves both print "bad".
    std::string python = "def read(h, l):\n"
                         " try:\n  h, l = int(h, 16), int(l, 16)\n"
                         "  return l + (h << 32) if -2**31 <= h < 2**31 and 0 <= l < 2**32 else 'bad'\n"
                         " except ValueError:\n  return 'bad'\n";
    std::string ours;
    for (const auto& [high, low] : halves)
    {
        python += "print(read('" + high + "', '" + low + "'))\n";
        CmGpuUtilizationStorage storage;
        const std::wstring luid = std::wstring(high.begin(), high.end()) + L"_" + std::wstring(low.begin(), low.end());
        storage.Update({{1, L"luid_" + luid + L"_phys_0", 5}}, {}, {});
        const std::vector<LUID> luids = storage.GetAdapterLuids();
        // A refused name shows up as an empty adapter list, which is written as "bad" to line up
        // with the script.
        ours += (ours.empty() ? "" : "\n") +
                (luids.empty() ? std::string("bad") : std::to_string(NmMediaProcessing::LuidToInt64(luids[0])));
    }
    EXPECT_EQ(Python(python), ours);
}

TEST(GpuUtilizationStorage, UnusableNamesAddNoRecord)
{
    enum EmKind
    {
        AdapterKind,
        EngineKind,
        ProcessKind
    };
    const struct
    {
        EmKind kind;
        std::wstring name;
    } unusable[] = {
        {AdapterKind, L"luid_0x0_0x1"}, // no underscore after the low part
        {AdapterKind, L"luid"},         // shorter than its prefix
        {EngineKind, L"pid_x_luid_0x0_0x1_phys_0_eng_0_engtype_3D"},
        {EngineKind, L"pid_1_luid_0x0_0x1_phys_0_eng_-1_engtype_3D"},
        {EngineKind, L"pid_1_luid_0x0_0x1_phys_0_eng_0_engtyp"},
        {EngineKind, L"pid_1_luid_0x0_0x1_phys_0"},
        {ProcessKind, L"pid_4294967296_luid_0x0_0x1_phys_0"},
        {ProcessKind, L"pid_1_luid_0x0_0x1"},
    };
    for (const auto& [kind, name] : unusable)
    {
        CmGpuUtilizationStorage storage;
        // The name goes into the one list its kind belongs to, with the other two empty, so an
        // adapter that shows up can only come from this name.
        storage.Update(kind == AdapterKind ? std::vector<SmRawAdapterMemoryData>{{1, name, 5}}
                                           : std::vector<SmRawAdapterMemoryData>{},
                       kind == EngineKind ? std::vector<SmRawEngineData>{{1, name, 1, 1}}
                                          : std::vector<SmRawEngineData>{},
                       kind == ProcessKind ? std::vector<SmRawProcessMemoryData>{{1, name, 1, 1, 1}}
                                           : std::vector<SmRawProcessMemoryData>{});
        EXPECT_TRUE(storage.GetAdapterLuids().empty()) << std::string(name.begin(), name.end());
    }
    CmGpuUtilizationStorage storage;
    // The accepted side of the limits: process id 4294967295 is one below the refused 4294967296.
    // The two names carry different LUIDs, so a count of 2 shows that both were read.
    storage.Update({}, {{1, L"pid_4294967295_luid_0x0_0x1_phys_9_eng_7_engtype_", 1, 1}},
                   {{2, L"pid_5_luid_-0x1_0xffffffff_phys_0", 1, 1, 1}});
    EXPECT_EQ(2u, storage.GetAdapterLuids().size()) << "the largest numbers and an empty type still read";
}

TEST(GpuUtilizationStorage, DumpMatchesAnIndependentFormatting)
{
    // Low part 5 and high part -1 make -2^32 + 5 = -4294967291, the number used for this adapter
    // in the description below.
    const LUID negative{0x5, -1};
    CmGpuUtilizationStorage storage;
    // Covers two processes on one engine, 25 + 90 percent, an engine with its own elapsed time at
    // full load, and byte counts that are not whole MiB.
    FeedShares(storage,
               {{12, 300, Adapter, 1, L"VideoDecode", 2'500'000},
                {13, 301, Adapter, 1, L"VideoDecode", 9'000'000},
                {14, 300, Adapter, 0, L"3D", 123'456'789, 123'456'789},
                {15, 7, negative, 2, L"Copy", 456'789}},
               {AdapterMemory(2, Adapter, 300u << 20), AdapterMemory(3, negative, 5u << 20)},
               {ProcessMemory(20, 300, Adapter, 1u << 20, 2u << 20, 3u << 20),
                ProcessMemory(21, 301, Adapter, 10u << 20, 20u << 20, (30u << 20) + 5),
                ProcessMemory(22, 9, negative, 0, 0, 123'456'789'012)});
    std::wostringstream report;
    storage.Dump(report);
    // str() returns a new string on each call, so a single copy has to supply both iterators.
    const std::wstring wide = report.str();
    const std::string ours(wide.begin(), wide.end());
    // Restates the samples above for the script and must change together with them. LUIDs are
    // signed 64-bit numbers; an engine reads instance, LUID, engine id, process id, type, running
    // time and elapsed time.
    const std::string description =
        "{\"adapters\": [[2, 4660, 314572800], [3, -4294967291, 5242880]], "
        "\"engines\": [[12, 4660, 1, 300, \"VideoDecode\", 2500000, 10000000], "
        "[13, 4660, 1, 301, \"VideoDecode\", 9000000, 10000000], [14, 4660, 0, 300, \"3D\", 123456789, 123456789], "
        "[15, -4294967291, 2, 7, \"Copy\", 456789, 10000000]], "
        "\"processes\": [[20, 4660, 300, 1048576, 2097152, 3145728], [21, 4660, 301, 10485760, 20971520, 31457285], "
        "[22, -4294967291, 9, 0, 0, 123456789012]]}";
    const std::string script =
        (NmTestSupport::SourceDirectory() / "testdata/HardwareInformation/storage-dump.py").string();
    EXPECT_EQ(NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) +
                                           " " + NmTestSupport::ShellQuoted(description)),
              ours);
}

TEST(GpuUtilizationStorageRunningAverage, AveragesLoadsOverItsWindowAndKeepsTheNewestMemory)
{
    CmGpuUtilizationStorageRunningAverage storage(5);
    EXPECT_FALSE(storage.GetUtilization(Adapter).has_value());
    const std::wstring name = EngineName(4, Adapter, 0, L"VideoDecode");
    uint64_t ran = 0;
    uint64_t time = 0;
    // The first sample reads 0; the sixth drops it, leaving 10, 11, 11, 12, 13.
    for (const uint64_t load : {0, 10, 11, 11, 12, 13})
    {
        // Both counters keep growing, as the storage works on differences: a load of 10 adds
        // 1'000'000 to `ran` over 10'000'000 units of time.
        ran += load * 100'000;
        time += 10'000'000;
        // The counters double as memory sizes, so each sample has different ones. The newest
        // dedicated value is 60'000'000, whereas a mean over the window would be 40'000'000.
        storage.Update({AdapterMemory(1, Adapter, time)}, {{7, name, time, ran}}, {ProcessMemory(2, 3, Adapter, ran)});
    }
    const std::optional<SmGpuUtilization> figure = storage.GetUtilization(Adapter);
    ASSERT_TRUE(figure.has_value());
    EXPECT_EQ(11u, figure->decoderLoad) << "57 / 5, truncated";
    EXPECT_EQ(time, figure->dedicatedMemoryUsage);
    EXPECT_EQ(ran, figure->integratedMemoryUsage);

    std::wostringstream report;
    storage.Dump(report);
    EXPECT_EQ(L"Adapter 4660:  Decoder Load: 11  Renderer Load: 0  Dedicated Memory Usage: 60000000  Integrated "
              L"Memory Usage: 5700000\n",
              report.str());

    // An adapter that leaves the samples keeps its window.
    storage.Update({}, {}, {});
    EXPECT_TRUE(storage.GetAdapterLuids().empty());
    // The empty sample adds nothing to the window; a zero entry in it would have pulled the mean
    // below 11.
    EXPECT_EQ(11u, storage.GetUtilization(Adapter)->decoderLoad);
}

TEST(GpuUtilizationStorageRunningAverage, AWindowOfZeroHoldsTheLatestSample)
{
    CmGpuUtilizationStorageRunningAverage storage(0);
    storage.Update({AdapterMemory(1, Adapter, 5)}, {}, {});
    storage.Update({AdapterMemory(1, Adapter, 6)}, {}, {});
    // Adapter memory alone is enough for a figure, without any engine in the sample.
    ASSERT_TRUE(storage.GetUtilization(Adapter).has_value());
    // The second sample has replaced the first, which shows a window of one.
    EXPECT_EQ(6u, storage.GetUtilization(Adapter)->dedicatedMemoryUsage);
}
