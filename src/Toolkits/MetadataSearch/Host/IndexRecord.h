#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

namespace NmToolkit
{
// The record through which an index object reads one item: its times and callbacks that answer
// from the item itself (bodies, strings and byte arrays point into it). Valid while the item
// lives; the callbacks never throw into the plug-in.
kvxrIndexData_t MakeIndexRecord(const ImData& item);
} // namespace NmToolkit
