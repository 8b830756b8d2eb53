#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"

#include <string>

namespace NmToolkit
{
// The maker of "source"/"quorl": a fork branch when /toolkit/config holds get_branch, else a fork
// sink when it holds get_sink, else a fork input (as its composite face; only branches and sinks
// use it). Owned by the caller. XML errors become CmConfigurationError<0> without detail; the
// constructors' own errors pass.
ImToolkit* CreateQUORLToolkit(const std::string& configuration);
} // namespace NmToolkit
