/*
 * Wires up one search and hands it to the collection's workers. All tasks share one group, whose
 * transformers are added in the order slice, filter, sequence, while each query has a transformer
 * of its own in front of it.
 */
#include "Toolkits/MetadataSearch/Server/SearchPipeline.h"

#include "Toolkits/MetadataSearch/Pipeline/DataConcatenator.h"
#include "Toolkits/MetadataSearch/Pipeline/DataExpander.h"
#include "Toolkits/MetadataSearch/Pipeline/DataFilter.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerNotTracked.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerTracked.h"
#include "Toolkits/MetadataSearch/Pipeline/DataSlicer.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryTask.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <list>

namespace NmToolkit
{
void StartSearchPipeline(CmSearchEngineCollection& collection, const std::shared_ptr<ResultQueue>& output,
                         const std::map<std::string, std::string>& declarations, const QueryMap& queries,
                         bool objectsTracked, int64_t begin, int64_t end, uint32_t maximumResults)
{
    const auto group = std::make_shared<CmQueryGroup>(output, maximumResults);
    group->AddTransformer(std::make_shared<CmDataSlicer>());
    group->AddTransformer(std::make_shared<CmDataFilter>(declarations));
    if (objectsTracked)
        group->AddTransformer(std::make_shared<CmDataSequencerTracked>());
    else
        group->AddTransformer(std::make_shared<CmDataSequencerNotTracked>());

    // Tasks are held back here until every query has started. If a Start throws, the tasks made so
    // far are destroyed with the list and none reaches the collection.
    std::list<std::unique_ptr<CmQueryTask>> tasks;
    for (const auto& [name, query] : queries)
    {
        // Made anew for each query, so no two tasks share a transformer.
        std::shared_ptr<ImDataTransformer> transformer;
        if (objectsTracked)
            transformer = std::make_shared<CmDataConcatenator>();
        else
            transformer = std::make_shared<CmDataExpander>();
        query->Start(begin, end);
        tasks.push_back(std::make_unique<CmQueryTask>(name, group, query, std::move(transformer)));
    }
    for (auto& task : tasks)
        collection.AssignQueryTask(std::move(task));
}

void StopQueries(const QueryMap& queries)
{
    for (const auto& [name, query] : queries)
    {
        // The try is inside the loop so that one query's refusal does not keep the following ones
        // from being stopped.
        try
        {
            query->Stop();
        }
        catch (const ImToolkitError&)
        {
        }
    }
}
} // namespace NmToolkit
