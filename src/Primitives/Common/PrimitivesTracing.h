#pragma once

#include "Primitives/Common/TraceProvider.h"

#include <string>

// The primitives trace provider {673D9F12-07BD-4C32-9995-C063A700C9C4}: event 1 for every error
// built from a location and a message, events 100 to 103 and 105 for critical sections. It is
// silent until a registration is taken (TracingRegistration.h of the threads) and a trace
// session enables it.
namespace NmThread
{
enum PrimitivesEventClass : uint32_t
{
    PrimitivesClassErrors = 0,         // level 4, keyword 0x2: event 1
    PrimitivesClassSectionUse = 1,     // level 5, keyword 0x1: events 102, 103, 105
    PrimitivesClassSectionLifetime = 2 // level 4, keyword 0x1: events 100, 101
};

extern const NmPlatform::SmTraceGuid PrimitivesProviderGuid;
extern CmTraceProvider g_primitivesTraceProvider;

void WriteErrorCreated(const void* error, const std::string& location, const std::string& message,
                       const void* innerError);
void WriteSectionEvent(uint16_t id, const void* section, const char* name);

inline void TraceErrorCreated(const void* error, const std::string& location, const std::string& message,
                              const void* innerError)
{
    if (g_primitivesTraceProvider.IsEnabled(PrimitivesClassErrors))
        WriteErrorCreated(error, location, message, innerError);
}
} // namespace NmThread
