#pragma once

namespace NmToolkit
{
class ImToolkit;
}

// The library's two entry points. CreateInstance builds a toolkit from an XML configuration;
// DeleteInstance destroys one that CreateInstance returned.
extern "C"
{
    __attribute__((visibility("default"))) NmToolkit::ImToolkit* CreateInstance(const char* configuration);
    __attribute__((visibility("default"))) void DeleteInstance(NmToolkit::ImToolkit* toolkit);
}
