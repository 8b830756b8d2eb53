#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/ExportData.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>

// Argument types shared by the toolkit interfaces. The stream-selection type is only declared
// here; the interfaces pass it by pointer.
namespace NmToolkit
{
class ImStreamSelection;

// (setting name, new value) pairs, applied in list order.
using configuration_list_t = std::list<std::pair<std::string, std::string>>;
// Names of per-frame properties ("Next_Begin_Time", "Sequence_Number", ...).
using property_names_t = std::set<std::string>;
// Which stream of a camera to deliver; empty means the toolkit's default stream.
using stream_selection_t = std::shared_ptr<ImStreamSelection>;
} // namespace NmToolkit
