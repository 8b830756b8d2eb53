#pragma once

#include "Toolkits/Framework/Core/ProviderDispatch.h"

namespace NmToolkit
{
// The pairs of this library, in the order they are tested: types in the order "source",
// "export", "search", "generic", "renderer", "audio", and within a type its providers. The
// table sits above every toolkit folder, since its rows name their toolkits.
std::span<const SmToolkitProvider> ProductProviders();
} // namespace NmToolkit
