/*
 * Checks the performance query calls against injected counter sets and compares whole answers byte
 * by byte with ones packed independently by a Python script. The fixture installs two sets and
 * opens a query; tests add identifiers to it, read the answer with Query and rebuild the expected
 * bytes from a JSON-like description. Times in an answer cannot be predicted, so HeaderDescription
 * copies them from the answer into the description, and the comparison really bears on layout,
 * blocks and values. The sets are shared by the whole process, so a scope member clears them
 * around each test.
 */
#include "Platform/PerfCounters/PerfQuery.h"

#include "Platform/LastError/LastError.h"
#include "Platform/PerfCounters/PerfCounterFaults.h"
#include "Platform/PerfCounters/PerfQueryTestSupport.h"
#include "Platform/PerfCounters/SystemPerfCounterSets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace NmPlatform;

namespace
{
constexpr SmPerfGuid Engines = {0x978C167D, 0x4764, 0x4D9C, {0x98, 0x24, 0x14, 0x74, 0x73, 0x51, 0xDC, 0x81}};
constexpr SmPerfGuid Memory = {0xF802502B, 0x77B4, 0x4713, {0x81, 0xB3, 0x3B, 0xE0, 0x57, 0x59, 0xDA, 0x5D}};
// Not injected by any test here, so looking it up finds no set.
constexpr SmPerfGuid Absent = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Head and name lie in one contiguous block, because the calls take a pointer to the head and a
// byte length that covers both.
struct SmIdentifier
{
    SmPerfCounterIdentifier head;
    // Holds at most three characters plus the terminating zero.
    char16_t name[4];
};

SmIdentifier Identifier(const SmPerfGuid& set, uint32_t counter, const std::u16string& name = u"*")
{
    // The size field counts the name as well as the head. The instance id is left as a wildcard,
    // so the name alone picks instances: "*" takes all of them, "x" just the one so named.
    SmIdentifier identifier{{set, 0, sizeof(SmIdentifier), counter, PERF_WILDCARD_INSTANCE_ID, 0, 0}, {}};
    // Copies no terminator; the zeroed array supplies it, so a name must stay within three
    // characters.
    std::memcpy(identifier.name, name.data(), name.size() * sizeof(char16_t));
    return identifier;
}

// Reads an answer in the two steps callers use: ask for the size, then read into a buffer of
// exactly that size. It counts as two data queries.
std::vector<uint8_t> Query(PerfQueryHandle query)
{
    uint32_t required = 0;
    // With no buffer the call is expected to fail, yet it still reports the size needed.
    EXPECT_EQ(ErrorNotEnoughMemory, PerfQueryCounterData(query, nullptr, 0, &required));
    std::vector<uint8_t> bytes(required);
    uint32_t written = 0;
    EXPECT_EQ(ErrorSuccess,
              PerfQueryCounterData(query, reinterpret_cast<SmPerfDataHeader*>(bytes.data()), required, &written));
    EXPECT_EQ(required, written);
    return bytes;
}

// The description of `bytes`' data header for the python packer: its times and system time.
std::string HeaderDescription(const std::vector<uint8_t>& bytes)
{
    // Copied out instead of cast, so reading the fields does not depend on the byte vector's
    // alignment. The caller must pass at least a full header.
    SmPerfDataHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const SmPerfSystemTime& t = header.systemTime;
    // The day of the week stands between month and day, as in the Windows SYSTEMTIME.
    return "\"time\": [" + std::to_string(header.perfTimeStamp) + ", " + std::to_string(header.perfTime100NSec) + ", " +
           std::to_string(header.perfFreq) + "], \"systemtime\": [" + std::to_string(t.year) + ", " +
           std::to_string(t.month) + ", " + std::to_string(t.dayOfWeek) + ", " + std::to_string(t.day) + ", " +
           std::to_string(t.hour) + ", " + std::to_string(t.minute) + ", " + std::to_string(t.second) + ", " +
           std::to_string(t.milliseconds) + "]";
}

class PerfQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second value, 4294967297, needs more than 32 bits; cut to 32 it would read 1 and the
        // comparison would fail.
        CmSystemPerfCounterSets::Inject(
            Engines,
            {{1}, {{3, u"pid_1_eng_0", {{1, 500}}}, {4, u"pid_22_eng_1", {{1, 0x1'0000'0001}}}, {5, u"x", {{1, 9}}}}});
        // Counter 4 is listed but the instance has no value for it, so it must be answered as 0.
        CmSystemPerfCounterSets::Inject(Memory, {{1, 4, 5}, {{8, u"luid_0x0_0x1", {{5, 50}, {1, 10}}}}});
        ASSERT_EQ(ErrorSuccess, PerfOpenQueryHandle(nullptr, &m_query));
    }
    void TearDown() override { PerfCloseQueryHandle(m_query); }

    // Takes the identifier by value because the call writes a status into the block; the caller's
    // own copy stays as it was.
    void Add(SmIdentifier identifier, uint32_t status = ErrorSuccess)
    {
        // The call succeeds even when the counter is refused; the refusal shows only in the
        // block's status.
        ASSERT_EQ(ErrorSuccess, PerfAddCounters(m_query, &identifier.head, sizeof identifier));
        EXPECT_EQ(status, identifier.head.status);
    }

    CmPerfCounterFaultScope m_faults;
    // Constructed before SetUp and destroyed after TearDown, so it clears old sets before the
    // injection and the new ones after the query is closed.
    CmSystemPerfCounterSetScope m_sets;
    PerfQueryHandle m_query = 0;
};
} // namespace

TEST_F(PerfQuery, AnswersInTheDocumentedLayoutNewestCounterFirst)
{
    Add(Identifier(Engines, 1));
    Add(Identifier(Memory, PERF_WILDCARD_COUNTER));
    Add(Identifier(Engines, 1, u"x"));
    // Only the difference is compared, so queries made by earlier tests do not matter.
    const uint64_t queries = CountPerfCounterDataQueries();
    const std::vector<uint8_t> ours = Query(m_query);
    EXPECT_EQ(queries + 2, CountPerfCounterDataQueries()) << "one to learn the size, one to read";
    // Must stop the test here, since HeaderDescription reads a whole header from these bytes.
    ASSERT_GE(ours.size(), sizeof(SmPerfDataHeader));
    // Blocks come in reverse order of adding: first "x" alone, then the memory set, then all three
    // engine instances. A single counter answers type 4; the wildcard counter answers type 6 and
    // lists its counter ids, with values in that order: 10, 0, 50.
    const std::string description =
        "{" + HeaderDescription(ours) +
        ", \"blocks\": ["
        "{\"status\": 0, \"type\": 4, \"instances\": [[5, \"x\", [9]]]}, "
        "{\"status\": 0, \"type\": 6, \"counters\": [1, 4, 5], \"instances\": [[8, \"luid_0x0_0x1\", [10, 0, 50]]]}, "
        "{\"status\": 0, \"type\": 4, \"instances\": [[3, \"pid_1_eng_0\", [500]], [4, \"pid_22_eng_1\", "
        "[4294967297]], "
        "[5, \"x\", [9]]]}]}";
    EXPECT_EQ(NmTestSupport::PythonCounterData(description), ours);
}

TEST_F(PerfQuery, CountersOfSetsTheSystemLacksAreNotAdded)
{
    Add(Identifier(Absent, 1), ErrorNotFound);
    // The set exists here but lists only counter 1.
    Add(Identifier(Engines, 2), ErrorNotFound);
    Add(Identifier(Engines, 1));
    // A set that goes away after its counter was added answers a block with its failure.
    CmSystemPerfCounterSets::Remove(Engines);
    // Of three adds only the last took effect, so the answer holds one block. Its status 1168 is
    // ErrorNotFound, and the query call itself still succeeds.
    const std::vector<uint8_t> ours = Query(m_query);
    EXPECT_EQ(NmTestSupport::PythonCounterData("{" + HeaderDescription(ours) +
                                               ", \"blocks\": [{\"status\": 1168, \"type\": 0}]}"),
              ours);
}

TEST_F(PerfQuery, RefusesWhatDoesNotAddUp)
{
    SmIdentifier identifier = Identifier(Engines, 1);
    EXPECT_EQ(ErrorInvalidHandle, PerfAddCounters(m_query + 100, &identifier.head, sizeof identifier));
    EXPECT_EQ(ErrorInvalidParameter, PerfAddCounters(m_query, &identifier.head, sizeof identifier - 1))
        << "the block's size passes the list's end";
    // Smaller than the head itself, so the block cannot be valid even though the list is long
    // enough.
    identifier.head.size = 8;
    EXPECT_EQ(ErrorInvalidParameter, PerfAddCounters(m_query, &identifier.head, sizeof identifier));
    // The failed open must leave m_query alone, as the rest of the test goes on using it.
    EXPECT_EQ(ErrorInvalidParameter, PerfOpenQueryHandle(u"other", &m_query));

    // Rebuilt because the size was overwritten above.
    identifier = Identifier(Engines, 1);
    Add(identifier);
    uint32_t required = 0;
    // 48 bytes hold an answer without counters, as checked below, so the header fits and the added
    // counter's block does not.
    uint8_t small[48];
    EXPECT_EQ(ErrorNotEnoughMemory,
              PerfQueryCounterData(m_query, reinterpret_cast<SmPerfDataHeader*>(small), sizeof small, &required));
    EXPECT_GT(required, sizeof small);

    EXPECT_EQ(ErrorSuccess, PerfDeleteCounters(m_query, &identifier.head, sizeof identifier));
    EXPECT_EQ(ErrorSuccess, identifier.head.status);
    // Deleting again is no failure of the call; the block's status reports that nothing was there.
    EXPECT_EQ(ErrorSuccess, PerfDeleteCounters(m_query, &identifier.head, sizeof identifier));
    EXPECT_EQ(ErrorNotFound, identifier.head.status) << "deleted once";
    EXPECT_EQ(48u, Query(m_query).size());

    // TearDown closes the same handle once more and ignores the refusal.
    EXPECT_EQ(ErrorSuccess, PerfCloseQueryHandle(m_query));
    EXPECT_EQ(ErrorInvalidHandle, PerfCloseQueryHandle(m_query));
    EXPECT_EQ(ErrorInvalidHandle, PerfQueryCounterData(m_query, nullptr, 0, &required));
}

TEST_F(PerfQuery, InjectedFaultsFailTheirCall)
{
    const struct
    {
        EmPerfCall call;
        // The lambdas capture nothing, so they convert to plain function pointers and get the
        // query as an argument.
        uint32_t (*run)(PerfQueryHandle);
    } cases[] = {
        {EmPerfCall::OpenQueryHandle,
         [](PerfQueryHandle)
         {
             // A local handle, so the fixture's query is not replaced.
             PerfQueryHandle query = 0;
             return PerfOpenQueryHandle(nullptr, &query);
         }},
        {EmPerfCall::AddCounters,
         [](PerfQueryHandle query)
         {
             SmIdentifier identifier = Identifier(Engines, 1);
             return PerfAddCounters(query, &identifier.head, sizeof identifier);
         }},
        {EmPerfCall::DeleteCounters,
         [](PerfQueryHandle query)
         {
             SmIdentifier identifier = Identifier(Engines, 1);
             return PerfDeleteCounters(query, &identifier.head, sizeof identifier);
         }},
        {EmPerfCall::QueryCounterData,
         [](PerfQueryHandle query)
         {
             // Without the fault this call would answer ErrorNotEnoughMemory, so ErrorAccessDenied
             // can only come from the injection.
             uint32_t required = 0;
             return PerfQueryCounterData(query, nullptr, 0, &required);
         }},
        {EmPerfCall::CloseQueryHandle, [](PerfQueryHandle query) { return PerfCloseQueryHandle(query); }},
    };
    for (const auto& c : cases)
    {
        CmPerfCounterFaults::Inject(c.call, ErrorAccessDenied);
        EXPECT_EQ(ErrorAccessDenied, c.run(m_query)) << static_cast<uint32_t>(c.call);
    }
}
