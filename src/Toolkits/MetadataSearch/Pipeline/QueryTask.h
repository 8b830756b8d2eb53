#pragma once

#include "Primitives/Thread/ThreadPoolTask.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"

#include <memory>
#include <string>

namespace NmToolkit
{
// Reads one declaration's engine query on a pool thread and feeds its results, shaped by the
// task's own transformer, to the search's group. Joins the group when made and leaves it exactly
// once: when its query is read, or when it is destroyed without having run (a pool that stops
// drops the tasks still waiting), so that the search's stream always ends.
class CmQueryTask : public NmThread::ImThreadPoolTask
{
public:
    // `transformer` may be empty. Joins `group` under `propertyName`.
    CmQueryTask(std::string propertyName, std::shared_ptr<CmQueryGroup> group,
                std::shared_ptr<CmSearchEngineQuery> query, std::shared_ptr<ImDataTransformer> transformer);
    CmQueryTask(const CmQueryTask&) = delete;
    CmQueryTask& operator=(const CmQueryTask&) = delete;
    ~CmQueryTask() override;

    // Reads the query to its end, or until the group says stop; an error becomes one CmQueryError
    // in the stream. Called once.
    void Execute() override;

    const std::shared_ptr<CmQueryGroup>& GetGroup() const { return m_group; }

private:
    // Reads results into `read` until it holds a batch (what the search's output queue holds):
    // true, or the query's end: false. A batch costs the reader one wake-up instead of one per
    // result; in exchange a result waits for the rest of its batch while the engine delivers it.
    bool Read(DataList& read);
    // Hands the items to the group in one batch; false once the group says stop.
    bool Enqueue(DataList items);
    void Leave();

    std::string m_propertyName;
    std::shared_ptr<CmQueryGroup> m_group;
    std::shared_ptr<CmSearchEngineQuery> m_query;
    std::shared_ptr<ImDataTransformer> m_transformer;
    bool m_left = false;
};
} // namespace NmToolkit
