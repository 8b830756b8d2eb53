/*
 * These tests drive the provider calls in the order a provider makes them, from start and
 * registration through instances and values to deletion and stop, and judge the effect by what
 * ReadPerfCounterInstances and the count functions report. The fixture starts one provider with
 * one two-counter set before each test and stops it afterwards, because that state belongs to the
 * process and would otherwise reach the next test. The first test covers the life of an instance,
 * the second the arguments that registration and its neighbours refuse, and the third that a call
 * failed through the fault seam leaves everything as it was.
 */
#include "Platform/PerfCounters/PerfCounters.h"

#include "Platform/LastError/LastError.h"
#include "Platform/PerfCounters/PerfCounterFaults.h"

#include <gtest/gtest.h>

using namespace NmPlatform;

namespace
{
constexpr SmPerfGuid Provider = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr SmPerfGuid Set = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};

// PerfSetCounterSetInfo reads one run of bytes, so the descriptions must directly follow the
// set's. They do without padding: the set takes 40 bytes and each counter 32, 104 in all.
struct SmTemplate
{
    SmPerfCounterSetInfo set;
    SmPerfCounterInfo counters[2];
};

// Counter 0 is 4 bytes wide and counter 7 is 8, at offsets 0 and 4, so one set serves both the
// accepted and the refused width of PerfSetULongCounterValue. The ids have a gap, which shows that
// counters are found by id and not by position.
SmTemplate TwoCounters()
{
    return {{Set, Provider, 2, PERF_COUNTERSET_MULTI_INSTANCES},
            {{0, PERF_COUNTER_RAWCOUNT, 0, 4, PERF_DETAIL_NOVICE, 0, 0},
             {7, PERF_COUNTER_RAWCOUNT, 0, 8, PERF_DETAIL_NOVICE, 0, 4}}};
}

class PerfCounters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SmPerfProviderContext context{sizeof(SmPerfProviderContext)};
        ASSERT_EQ(ErrorSuccess, PerfStartProviderEx(&Provider, &context, &m_provider));
        const SmTemplate counters = TwoCounters();
        ASSERT_EQ(ErrorSuccess, PerfSetCounterSetInfo(m_provider, &counters.set, sizeof counters));
    }
    // The result is ignored because a test may have stopped the provider itself. TearDown runs
    // before the members are destroyed, so m_faults is still in place during this call.
    void TearDown() override { PerfStopProvider(m_provider); }

    CmPerfCounterFaultScope m_faults;
    PerfProviderHandle m_provider = 0;
};
} // namespace

TEST_F(PerfCounters, InstancesCarryTheirValuesUntilDeletedOrTheProviderStops)
{
    SmPerfCounterSetInstance* first = PerfCreateInstance(m_provider, &Set, u"first", 1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, first->instanceId);
    // The size is in bytes and counts the terminating zero: (5 + 1) * 2 = 12.
    EXPECT_EQ(12u, first->instanceNameSize);
    // One name may serve two ids, one id two names; the pair is the instance.
    SmPerfCounterSetInstance* second = PerfCreateInstance(m_provider, &Set, u"first", 2);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(nullptr, PerfCreateInstance(m_provider, &Set, u"other", 1));
    EXPECT_EQ(nullptr, PerfCreateInstance(m_provider, &Set, u"first", 1));
    EXPECT_EQ(ErrorAlreadyExists, GetLastError());

    EXPECT_EQ(ErrorSuccess, PerfSetULongCounterValue(m_provider, first, 0, 3));
    // The second write replaces the first: the reading below expects 2, not 3 + 2.
    EXPECT_EQ(ErrorSuccess, PerfSetULongCounterValue(m_provider, first, 0, 2));
    EXPECT_EQ(ErrorNotFound, PerfSetULongCounterValue(m_provider, first, 5, 1));
    EXPECT_EQ(ErrorInvalidParameter, PerfSetULongCounterValue(m_provider, first, 7, 1)) << "an 8-byte counter";

    std::vector<SmPerfInstanceReading> readings = ReadPerfCounterInstances();
    ASSERT_EQ(3u, readings.size());
    EXPECT_EQ(u"first", readings[0].name);
    EXPECT_EQ(1u, readings[0].id);
    // Counter 7 was never written successfully and still appears, with its initial 0.
    EXPECT_EQ((std::map<uint32_t, uint64_t>{{0, 2}, {7, 0}}), readings[0].values);
    EXPECT_TRUE(readings[0].providerGuid == Provider);
    EXPECT_TRUE(readings[0].counterSetGuid == Set);

    EXPECT_EQ(ErrorSuccess, PerfDeleteInstance(m_provider, first));
    // The block ended with the deletion, so from here `first` is only a value to be refused; the
    // calls have to recognise that without reading through it.
    EXPECT_EQ(ErrorInvalidParameter, PerfDeleteInstance(m_provider, first));
    EXPECT_EQ(ErrorInvalidParameter, PerfSetULongCounterValue(m_provider, first, 0, 1));
    EXPECT_EQ(2u, ReadPerfCounterInstances().size());

    EXPECT_EQ(ErrorSuccess, PerfStopProvider(m_provider));
    EXPECT_TRUE(ReadPerfCounterInstances().empty());
    // The stop ended `second` as well, but the unknown provider is what gets reported, ahead of
    // the instance.
    EXPECT_EQ(ErrorInvalidHandle, PerfSetULongCounterValue(m_provider, second, 0, 1));
    EXPECT_EQ(ErrorInvalidHandle, PerfStopProvider(m_provider));
}

TEST_F(PerfCounters, RegistrationChecksWhatItIsGiven)
{
    SmTemplate counters = TwoCounters();
    EXPECT_EQ(ErrorAlreadyExists, PerfSetCounterSetInfo(m_provider, &counters.set, sizeof counters));
    // A GUID not registered yet, so that the refusals below cannot come from ErrorAlreadyExists.
    counters.set.counterSetGuid.data1 = 9;
    EXPECT_EQ(ErrorInvalidParameter, PerfSetCounterSetInfo(m_provider, &counters.set, sizeof counters - 1))
        << "two counters need their bytes";
    EXPECT_EQ(ErrorInvalidParameter, PerfSetCounterSetInfo(m_provider, nullptr, sizeof counters));
    // In 32 bits the needed size 40 + 32 * 0xFFFFFFFF wraps to 8, which would seem to fit into the
    // 104 bytes given.
    counters.set.numCounters = 0xFFFFFFFF;
    EXPECT_EQ(ErrorInvalidParameter, PerfSetCounterSetInfo(m_provider, &counters.set, sizeof counters));
    counters.set.numCounters = 2;
    counters.set.providerGuid.data1 = 1;
    EXPECT_EQ(ErrorInvalidParameter, PerfSetCounterSetInfo(m_provider, &counters.set, sizeof counters));
    // The provider GUID is still the wrong one here, so this also fixes the order: the handle is
    // judged first.
    EXPECT_EQ(ErrorInvalidHandle, PerfSetCounterSetInfo(m_provider + 1000, &counters.set, sizeof counters));

    const SmPerfGuid unknown = {1, 1, 1, {}};
    EXPECT_EQ(nullptr, PerfCreateInstance(m_provider, &unknown, u"x", 1));
    EXPECT_EQ(ErrorNotFound, GetLastError());
    EXPECT_EQ(nullptr, PerfCreateInstance(m_provider, &Set, nullptr, 1));
    EXPECT_EQ(ErrorInvalidParameter, GetLastError());

    const SmPerfProviderContext small{8};
    PerfProviderHandle other = 0;
    EXPECT_EQ(ErrorInvalidParameter, PerfStartProviderEx(&Provider, &small, &other));
}

TEST_F(PerfCounters, EachCallFailsThroughTheSeamAndChangesNothing)
{
    SmPerfCounterSetInstance* instance = PerfCreateInstance(m_provider, &Set, u"kept", 1);
    ASSERT_NE(nullptr, instance);
    PerfProviderHandle other = 0;
    SmTemplate counters = TwoCounters();
    counters.set.counterSetGuid.data1 = 9;

    CmPerfCounterFaults::Inject(EmPerfCall::StartProvider, ErrorAccessDenied);
    EXPECT_EQ(ErrorAccessDenied, PerfStartProviderEx(&Provider, nullptr, &other));
    CmPerfCounterFaults::Inject(EmPerfCall::SetCounterSetInfo, ErrorAccessDenied);
    EXPECT_EQ(ErrorAccessDenied, PerfSetCounterSetInfo(m_provider, &counters.set, sizeof counters));
    // With these last two arguments the first creation goes through and the second fails.
    CmPerfCounterFaults::Inject(EmPerfCall::CreateInstance, ErrorNotEnoughMemory, 1, 1);
    EXPECT_NE(nullptr, PerfCreateInstance(m_provider, &Set, u"one", 1));
    EXPECT_EQ(nullptr, PerfCreateInstance(m_provider, &Set, u"two", 1));
    EXPECT_EQ(ErrorNotEnoughMemory, GetLastError());
    CmPerfCounterFaults::Inject(EmPerfCall::SetULongCounterValue, ErrorInvalidData);
    EXPECT_EQ(ErrorInvalidData, PerfSetULongCounterValue(m_provider, instance, 0, 4));
    CmPerfCounterFaults::Inject(EmPerfCall::DeleteInstance, ErrorInvalidData);
    EXPECT_EQ(ErrorInvalidData, PerfDeleteInstance(m_provider, instance));
    CmPerfCounterFaults::Inject(EmPerfCall::StopProvider, ErrorInvalidData);
    EXPECT_EQ(ErrorInvalidData, PerfStopProvider(m_provider));

    // The failed start added no provider, the failed stop ended none, and the failed registration
    // added no set.
    EXPECT_EQ(1u, CountPerfProviders());
    EXPECT_EQ(1u, CountPerfCounterSets());
    const std::vector<SmPerfInstanceReading> readings = ReadPerfCounterInstances();
    // "kept" and "one" remain: "two" was never created, and the failed deletion left "kept" with
    // its counter still 0.
    ASSERT_EQ(2u, readings.size());
    EXPECT_EQ(u"kept", readings[0].name);
    EXPECT_EQ(0u, readings[0].values.at(0));
    // Spent: the calls go ahead again.
    EXPECT_EQ(ErrorSuccess, PerfSetULongCounterValue(m_provider, instance, 0, 4));
}
