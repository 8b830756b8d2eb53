#pragma once

#include "Platform/PerfCounters/PerfCounters.h"

#include <cstdint>

// The consumer side of the performance counters: a query names counters of the system's counter
// sets and reads all of them at once. This machine's system has no counter sets of its own; the
// ones a test installs (SystemPerfCounterSets.h) are what a query finds. Safe to call from any
// thread. Results are system error codes.
//
// The answer of PerfQueryCounterData, a layout of ours in the system's terms; every block is a
// multiple of 8 bytes long and starts 8-byte aligned:
//   SmPerfDataHeader                      48 bytes; numCounters blocks follow
//   per counter added, newest first:
//     SmPerfCounterHeader                 status, type, size (of the whole block, header included)
//     type PERF_MULTIPLE_INSTANCES (one counter of every matching instance):
//       SmPerfMultiInstances              totalSize (itself and its instances), instance count
//       per instance: SmPerfInstanceHeader (size: itself and the name), the name in UTF-16 with
//         its terminating zero, zero bytes up to a multiple of 8; one SmPerfCounterData (size:
//         itself and the value) and the u64 value
//     type PERF_COUNTERSET (every counter of every matching instance):
//       SmPerfMultiCounters               size (itself and the ids, padded), count, u32 ids
//       SmPerfMultiInstances and the instances as above, each with one counter data item per
//         listed counter, in list order
//     type PERF_ERROR_RETURN: the header alone, with the status of the failure (a counter set
//       that is gone since the counter was added)
namespace NmPlatform
{
using PerfQueryHandle = uint64_t;

enum PerfQueryConstants : uint32_t
{
    PERF_ERROR_RETURN = 0,
    PERF_MULTIPLE_INSTANCES = 4,
    PERF_COUNTERSET = 6,
    // In a counter identifier: every counter of the set, every instance id.
    PERF_WILDCARD_COUNTER = 0xFFFFFFFF,
    PERF_WILDCARD_INSTANCE_ID = 0xFFFFFFFF,
};

// One counter to add or delete, followed by its instance name in UTF-16 ("*" for every instance),
// `size` bytes in all. PerfAddCounters writes the outcome into `status`.
struct SmPerfCounterIdentifier
{
    SmPerfGuid counterSetGuid;
    uint32_t status;
    uint32_t size;
    uint32_t counterId;
    uint32_t instanceId;
    uint32_t index;
    uint32_t reserved;
};
static_assert(sizeof(SmPerfCounterIdentifier) == 40);

struct SmPerfSystemTime
{
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

struct SmPerfDataHeader
{
    uint32_t totalSize;
    uint32_t numCounters;
    int64_t perfTimeStamp;   // performance counter ticks
    int64_t perfTime100NSec; // the same moment in 100-ns units
    int64_t perfFreq;        // ticks per second
    SmPerfSystemTime systemTime;
};
static_assert(sizeof(SmPerfDataHeader) == 48);

struct SmPerfCounterHeader
{
    uint32_t status;
    uint32_t type;
    uint32_t size;
    uint32_t reserved;
};

struct SmPerfMultiInstances
{
    uint32_t totalSize;
    uint32_t instances;
};

struct SmPerfMultiCounters
{
    uint32_t size;
    uint32_t counters;
};

struct SmPerfInstanceHeader
{
    uint32_t size;
    uint32_t instanceId;
};

struct SmPerfCounterData
{
    uint32_t dataSize;
    uint32_t size;
};

// A query of the local machine (`machine` null or empty); ErrorInvalidParameter for another
// machine or a null output.
uint32_t PerfOpenQueryHandle(const char16_t* machine, PerfQueryHandle* query);
// Adds the identifiers laid one after another in `size` bytes. Each one's status becomes 0, or
// ErrorNotFound for a counter set or counter the system lacks (nothing is added then). The result
// is ErrorInvalidHandle for an unknown query and ErrorInvalidParameter, with nothing added, for
// blocks that do not add up to `size`.
uint32_t PerfAddCounters(PerfQueryHandle query, SmPerfCounterIdentifier* counters, uint32_t size);
// Removes counters added with the same identifiers; a status becomes ErrorNotFound for one that
// was not added.
uint32_t PerfDeleteCounters(PerfQueryHandle query, SmPerfCounterIdentifier* counters, uint32_t size);
// Writes the answer (layout above) into `buffer` and its size into `*required`. When `size` is
// smaller than the answer, the result is ErrorNotEnoughMemory and only `*required` is written.
uint32_t PerfQueryCounterData(PerfQueryHandle query, SmPerfDataHeader* buffer, uint32_t size, uint32_t* required);
uint32_t PerfCloseQueryHandle(PerfQueryHandle query);

// Builds the queries' process-wide state (and that of the system's counter sets and of the fault
// seam) when it does not exist yet. What is built earlier is destroyed later at process end, so an
// object that releases a query when it is destroyed is built after this call.
void InitializePerfQueries();

// How many PerfQueryCounterData calls have been answered in this process, for tests and tools.
uint64_t CountPerfCounterDataQueries();
} // namespace NmPlatform
