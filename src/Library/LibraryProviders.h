#pragma once

#include "Toolkits/Framework/Core/ProviderDispatch.h"

namespace NmStartUp
{
// The type and provider pairs this build of the library serves.
std::span<const NmToolkit::SmToolkitProvider> LibraryProviders();
} // namespace NmStartUp
