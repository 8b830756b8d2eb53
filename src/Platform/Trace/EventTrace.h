#pragma once

#include <cstdint>

// The event-tracing service: providers register by GUID and write events made of data
// descriptors; sessions (TraceSession.h) enable providers at a level and keyword masks, which
// reaches the provider through its enable callback. Safe to call from any thread. Results are
// system error codes; writing to a provider no session listens to is a cheap no-op.
namespace NmPlatform
{
struct SmTraceGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend bool operator==(const SmTraceGuid&, const SmTraceGuid&) = default;
};

struct SmEventDescriptor
{
    uint16_t id;
    uint8_t version;
    uint8_t channel;
    uint8_t level;
    uint8_t opcode;
    uint16_t task;
    uint64_t keyword;
};

struct SmEventDataDescriptor
{
    const void* data;
    uint32_t size;
};

using TraceRegHandle = uint64_t;

enum TraceControlCode : uint32_t
{
    TraceControlDisable = 0,
    TraceControlEnable = 1,
    TraceControlCaptureState = 2,
};

using TraceEnableCallback = void (*)(const SmTraceGuid* sourceId, uint32_t controlCode, uint8_t level,
                                     uint64_t matchAnyKeyword, uint64_t matchAllKeyword, void* context);

uint32_t EventRegister(const SmTraceGuid& provider, TraceEnableCallback callback, void* context,
                       TraceRegHandle* handle);
uint32_t EventUnregister(TraceRegHandle handle);
uint32_t EventWriteTransfer(TraceRegHandle handle, const SmEventDescriptor& descriptor, const SmTraceGuid* activityId,
                            const SmTraceGuid* relatedActivityId, uint32_t count, const SmEventDataDescriptor* data);
} // namespace NmPlatform
