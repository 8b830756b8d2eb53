/*
 * Pulls results out of an engine query in batches, passes each batch through the task's
 * transformer if it has one, and queues what comes out on the shared group under the property
 * name. Execute alternates Read and Enqueue until the query ends or the group refuses data. Errors
 * travel as items in the same stream, so they are queued before the task leaves the group.
 */
#include "Toolkits/MetadataSearch/Pipeline/QueryTask.h"

#include "Primitives/Common/ClassMemo.h"
#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/MetadataSearch/Host/QueryError.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineData.h"

#include <exception>

namespace NmToolkit
{
CmQueryTask::CmQueryTask(std::string propertyName, std::shared_ptr<CmQueryGroup> group,
                         std::shared_ptr<CmSearchEngineQuery> query, std::shared_ptr<ImDataTransformer> transformer)
    : m_propertyName(std::move(propertyName))
    , m_group(std::move(group))
    , m_query(std::move(query))
    , m_transformer(std::move(transformer))
{
    m_group->JoinGroup(m_propertyName);
}

CmQueryTask::~CmQueryTask()
{
    try
    {
        Leave();
    }
    catch (...)
    {
        // A destructor cannot report; the group knows the task, so leaving does not fail.
    }
}

void CmQueryTask::Execute()
{
    try
    {
        bool goOn = true;
        bool more = true;
        while (goOn && more)
        {
            // Declared outside the inner try so that results gathered before a throw survive it:
            // if the third GetData throws, the two results already read are enqueued first and the
            // error is rethrown after them.
            DataList read;
            std::exception_ptr failure;
            try
            {
                more = Read(read);
            }
            catch (...)
            {
                failure = std::current_exception();
            }
            // What was read before an engine error goes ahead of the error.
            if (!read.empty())
                goOn = Enqueue(m_transformer ? m_transformer->Transform(std::move(read)) : std::move(read));
            if (failure)
                std::rethrow_exception(failure);
        }
        // What the task's transformer still holds (open objects, pending samples) belongs to the
        // stream too; its end marker stays here, the group gets the task's end from Leave.
        if (goOn && m_transformer)
        {
            DataList held = m_transformer->Transform(DataList{nullptr});
            held.remove(nullptr);
            Enqueue(std::move(held));
        }
    }
    catch (const NmError::CmError& error)
    {
        m_group->EnqueueData(m_propertyName, std::make_shared<CmQueryError>(error.GetDescription()));
    }
    catch (const ImToolkitError& error)
    {
        m_group->EnqueueData(m_propertyName, std::make_shared<CmQueryError>(error.GetDescription()));
    }
    // Comes after the handlers so that an error item is queued before the task's end. An exception
    // of another type skips this call, and the destructor leaves the group instead.
    Leave();
}

bool CmQueryTask::Read(DataList& read)
{
    const size_t batchSize = m_group->GetBatchSize();
    // With a batch size of 3 and five results, the first call returns true with three and the
    // second returns false with two, so a false return can still carry data.
    while (read.size() < batchSize)
    {
        ImData* next = nullptr;
        m_query->GetData(&next);
        if (next == nullptr)
            return false;
        // Takes ownership before the property is set, so a throw there still frees the result.
        const std::shared_ptr<ImData> result(next);
        if (auto* engineData = NmCommon::CastByClass<CmSearchEngineData>(next))
            engineData->SetProperty(SearchPropertyName, new CmStringProperty(m_propertyName));
        read.push_back(result);
    }
    return true;
}

bool CmQueryTask::Enqueue(DataList items)
{
    // An empty list counts as success: a transformer may hold everything back, and that must not
    // stop the reading.
    return items.empty() || m_group->EnqueueData(m_propertyName, std::move(items));
}

void CmQueryTask::Leave()
{
    if (m_left)
        return;
    // Set before the call, so a LeaveGroup that throws is not tried again by the destructor.
    m_left = true;
    m_group->LeaveGroup(m_propertyName);
}
} // namespace NmToolkit
