#pragma once

#include "Toolkits/Framework/DataItems/SearchData.h"

#include <memory>
#include <string>

namespace NmToolkit
{
// A final search result of a sequencer: a run's span and name, no data, and its trigger time as
// the "TriggerTime" property.
std::shared_ptr<CmSearchData> MakeSequencedResult(int64_t begin, int64_t end, std::string name, int64_t triggerTime);
} // namespace NmToolkit
