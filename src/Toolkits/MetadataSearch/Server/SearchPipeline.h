#pragma once

#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// The queries of a connection, by declared property name.
using QueryMap = std::map<std::string, std::shared_ptr<CmSearchEngineQuery>>;

// Starts one search over [begin, end] whose results go to `output`: a group limited to
// `maximumResults` that slices, filters by `declarations` and sequences (tracked or not), and
// one task per query that concatenates (tracked) or expands its samples. The queries are started
// in name order, and every task exists before the collection runs the first one, so no result
// can pass the group ahead of a task that has not joined. Errors: those of the queries' Start
// and of the collection, thrown before any task runs.
void StartSearchPipeline(CmSearchEngineCollection& collection, const std::shared_ptr<ResultQueue>& output,
                         const std::map<std::string, std::string>& declarations, const QueryMap& queries,
                         bool objectsTracked, int64_t begin, int64_t end, uint32_t maximumResults);

// Stops every query of a search whose reader has gone, so that a task waiting inside its engine
// ends too; the engines' refusals are of no use to anyone then and are dropped.
void StopQueries(const QueryMap& queries);
} // namespace NmToolkit
