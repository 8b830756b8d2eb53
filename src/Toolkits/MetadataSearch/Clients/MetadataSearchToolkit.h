#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"

#include <string>

namespace NmToolkit
{
// The toolkit a "search"/"metadata" configuration stands for, chosen by the first of
// `/toolkit/config/index`, `search`, `assistant` and `server` that it holds; the toolkit gets the
// whole text and the process's server registry, and reads the rest itself later. Never null;
// the caller owns the result. Errors: CmConfigurationError<0>.
ImToolkit* CreateMetadataSearchToolkit(const std::string& configuration);
} // namespace NmToolkit
