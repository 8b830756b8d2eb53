#pragma once

#include "Toolkits/Framework/Core/Toolkit.h"

#include <span>
#include <string>

namespace NmToolkit
{
// Builds the toolkit of one configuration; the configuration is the caller's complete text.
using toolkit_maker_t = ImToolkit* (*)(const std::string& configuration);

// One (type, provider) pair of the dispatch and what it builds; no maker means no toolkit.
// Both keywords are lower case.
struct SmToolkitProvider
{
    const char* type;
    const char* provider;
    toolkit_maker_t make;
};

template <class Toolkit> ImToolkit* MakeToolkit(const std::string& configuration)
{
    return new Toolkit(configuration);
}

// The row for an already lower-cased type and provider, or null. Whole strings compare exactly.
const SmToolkitProvider* FindProvider(std::span<const SmToolkitProvider> providers, const std::string& type,
                                      const std::string& provider);

// CreateInstance over a table of providers. Reads the type attribute of /toolkit and the text of
// /toolkit/provider, lower-cases both (nothing is trimmed) and builds the matching row's toolkit
// from the complete text. Null for a null or malformed text, a missing /toolkit, type or
// provider text, a pair without a toolkit, and a toolkit whose construction fails with a
// primitive or toolkit error or any failure of the XML library. The XML library running out of
// memory throws std::bad_alloc; every other exception passes to the caller. Keeps no state.
ImToolkit* CreateToolkitInstance(const char* configuration, std::span<const SmToolkitProvider> providers);
} // namespace NmToolkit
