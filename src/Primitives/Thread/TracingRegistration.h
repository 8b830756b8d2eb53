#pragma once

// The registrations of the primitives trace provider, counted under a critical section of its
// own so that the first registration and the last release each happen once.
namespace NmThread
{
// Builds the "PrimitivesTracingInit" section when it does not exist yet; the library's load
// calls it.
void InitializePrimitivesTracing();
// Take and give back one registration, under the "PrimitivesTracingInit" section.
void RegisterPrimitivesTracing();
void UnregisterPrimitivesTracing();
} // namespace NmThread
