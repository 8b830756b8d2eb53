#include "Library/Library.h"

#include "Library/LibraryProviders.h"
#include "Library/LoadTimeGlobals.h"
#include "Toolkits/Framework/Core/Toolkit.h"

// A failed start at load is reported to every caller; see ProviderDispatch.h for the rest.
extern "C" NmToolkit::ImToolkit* CreateInstance(const char* configuration)
{
    NmStartUp::LibraryStartUp().Check();
    return NmToolkit::CreateToolkitInstance(configuration, NmStartUp::LibraryProviders());
}

extern "C" void DeleteInstance(NmToolkit::ImToolkit* toolkit)
{
    delete toolkit;
}
