#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/Data.h"

#include <cstdint>

namespace NmToolkit
{
// The playing time of the audio stream packet that the package's bytes hold; zero when they
// hold none.
NmTimeStamp::CmTimeSpan AudioPackageDuration(const ImData& package);
// Milliseconds since 1970: the package's end time, or, when a source stamps begin and end alike,
// its begin plus its packet's playing time in whole milliseconds.
int64_t AudioPackageEnd(const ImData& package);
} // namespace NmToolkit
