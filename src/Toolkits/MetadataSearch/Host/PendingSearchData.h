#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineData.h"
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <memory>
#include <string>
#include <vector>

namespace NmToolkit
{
// The result a query object describes during one GetData call, through the sink that
// MakeDataSink points at it. SetData may come more than once (the last one holds) and
// properties any number of times; without SetData there is no result.
struct SmPendingSearchData
{
    NmTimeStamp::CmTimeStamp begin;
    NmTimeStamp::CmTimeStamp end;
    bool start = false;
    bool stop = false;
    std::string name;
    std::unique_ptr<CmPropertySet> properties;
    std::unique_ptr<std::vector<uint8_t>> data;
};

// The sink handed to the plug-in; valid while `pending` lives. Its callbacks never throw into
// the plug-in.
kvxrDataSink_t MakeDataSink(SmPendingSearchData& pending);
// The described result, taking over its bytes and properties; null without SetData.
CmSearchEngineData* TakeResult(SmPendingSearchData& pending);
} // namespace NmToolkit
