#pragma once

#include <locale>

namespace NmXerces
{
// Starts the XML library and its XPath engine once per process. The library's load starts them;
// every operation that needs them calls this first, which costs one atomic test once started.
void InitializeXPath();

// The classic "C" locale, for the wrapper's character tests and number conversions.
const std::locale& ClassicLocale();
} // namespace NmXerces
