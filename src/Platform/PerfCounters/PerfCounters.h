#pragma once

#include "Platform/Trace/EventTrace.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The provider side of the performance counters: a provider registers counter sets (one
// counter-set description followed by its counter descriptions) and publishes values per
// instance. Counters live in this process only; ReadPerfCounterInstances shows what is published,
// which is how tests and in-process tools read them. Safe to call from any thread. Results are
// system error codes; PerfCreateInstance sets the last error when it returns null.
namespace NmPlatform
{
using SmPerfGuid = SmTraceGuid;
using PerfProviderHandle = uint64_t;

enum PerfConstants : uint32_t
{
    PERF_COUNTERSET_SINGLE_INSTANCE = 0,
    PERF_COUNTERSET_MULTI_INSTANCES = 2,
    PERF_COUNTER_RAWCOUNT = 0x00010000,
    PERF_DETAIL_NOVICE = 100,
};

// No callbacks and no memory routines are called here; the members only have to be present.
struct SmPerfProviderContext
{
    uint32_t contextSize = 0;
    uint32_t reserved = 0;
    void* controlCallback = nullptr;
    void* memAllocRoutine = nullptr;
    void* memFreeRoutine = nullptr;
    void* memContext = nullptr;
};

struct SmPerfCounterSetInfo
{
    SmPerfGuid counterSetGuid;
    SmPerfGuid providerGuid;
    uint32_t numCounters;
    uint32_t instanceType;
};

struct SmPerfCounterInfo
{
    uint32_t counterId;
    uint32_t type;
    uint64_t attributes;
    uint32_t size; // 4 or 8 bytes
    uint32_t detailLevel;
    int32_t scale;
    uint32_t offset;
};

// The head of an instance's block, as PerfCreateInstance hands it out.
struct SmPerfCounterSetInstance
{
    SmPerfGuid counterSetGuid;
    uint32_t size;
    uint32_t instanceId;
    uint32_t instanceNameOffset;
    uint32_t instanceNameSize;
};

// ErrorInvalidParameter for a null GUID or handle output or a context smaller than its own size.
uint32_t PerfStartProviderEx(const SmPerfGuid* providerGuid, const SmPerfProviderContext* context,
                             PerfProviderHandle* provider);
// `info` is followed by info->numCounters counter descriptions, `size` bytes in all.
// ErrorInvalidHandle for an unknown provider; ErrorInvalidParameter for a size or description
// that does not add up or another provider's GUID; ErrorAlreadyExists for a set registered before.
uint32_t PerfSetCounterSetInfo(PerfProviderHandle provider, const SmPerfCounterSetInfo* info, uint32_t size);
// A new instance of a registered counter set with all counters 0; null with the last error set
// when the provider or the set is unknown (ErrorInvalidHandle, ErrorNotFound), the name is
// missing (ErrorInvalidParameter), or the set already has an instance of that name and id
// (ErrorAlreadyExists). The block lives until deleted or its provider stops.
SmPerfCounterSetInstance* PerfCreateInstance(PerfProviderHandle provider, const SmPerfGuid* counterSet,
                                             const char16_t* name, uint32_t id);
// ErrorNotFound for a counter the set lacks; ErrorInvalidParameter for an instance that is not
// the provider's or a counter that is not 4 bytes.
uint32_t PerfSetULongCounterValue(PerfProviderHandle provider, SmPerfCounterSetInstance* instance, uint32_t counterId,
                                  uint32_t value);
uint32_t PerfDeleteInstance(PerfProviderHandle provider, SmPerfCounterSetInstance* instance);
// Ends the provider with its counter sets and instances.
uint32_t PerfStopProvider(PerfProviderHandle provider);

// Builds the providers' process-wide state (and that of the fault seam) when it does not exist
// yet. What is built earlier is destroyed later at process end, so an object that stops a
// provider when it is destroyed is built after this call.
void InitializePerfCounters();

// One published instance with its counter values by counter id.
struct SmPerfInstanceReading
{
    SmPerfGuid providerGuid;
    SmPerfGuid counterSetGuid;
    std::u16string name;
    uint32_t id;
    std::map<uint32_t, uint64_t> values;
};

// Every instance of every running provider: provider by provider, set by set, each set's in the
// order they were created.
std::vector<SmPerfInstanceReading> ReadPerfCounterInstances();
// How many providers run, and how many counter sets they have registered.
uint32_t CountPerfProviders();
uint32_t CountPerfCounterSets();
} // namespace NmPlatform
