#include "Library/Library.h"

// No toolkit is built yet: every configuration yields none.
extern "C" NmToolkit::ImToolkit* CreateInstance(const char*)
{
    return nullptr;
}

extern "C" void DeleteInstance(NmToolkit::ImToolkit*)
{
}
