#pragma once

namespace NmToolkit
{
class ImToolkit;
}

// The library's two entry points, the only way in. CreateInstance builds a toolkit from an XML
// configuration (`<toolkit type="..."><provider>...</provider><config>...</config></toolkit>`)
// and returns it, or null when the configuration names no toolkit or its toolkit cannot be built;
// the caller casts the result to the interface it expects. DeleteInstance destroys a toolkit that
// CreateInstance returned (null does nothing). Neither keeps state; any thread may call them.
extern "C"
{
    __attribute__((visibility("default"))) NmToolkit::ImToolkit* CreateInstance(const char* configuration);
    __attribute__((visibility("default"))) void DeleteInstance(NmToolkit::ImToolkit* toolkit);
}
