/*
 * Lets one thread at a time add or remove a registration on g_primitivesTraceProvider through
 * these functions.
 */
#include "Primitives/Thread/TracingRegistration.h"

#include "Primitives/Common/PrimitivesTracing.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmThread
{
namespace
{
CmCriticalSection& TracingInitSection()
{
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static CmCriticalSection section("PrimitivesTracingInit");
    return section;
}
} // namespace

void InitializePrimitivesTracing()
{
    TracingInitSection();
}

void RegisterPrimitivesTracing()
{
    CmCriticalSectionScope scope(TracingInitSection(), true);
    g_primitivesTraceProvider.AddRegistration();
}

void UnregisterPrimitivesTracing()
{
    CmCriticalSectionScope scope(TracingInitSection(), true);
    g_primitivesTraceProvider.RemoveRegistration();
}
} // namespace NmThread
