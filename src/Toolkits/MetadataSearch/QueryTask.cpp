/*
 * Reads an engine query one result at a time, tags engine data with the property name, transforms
 * it if the task has a transformer, and queues the outcome on the group. Reading, transforming and
 * queueing alternate in one loop, so no further result is fetched once the group refuses data.
 * Execute leaves the group when it is done, and the destructor does so if that has not happened.
 */
#include "Toolkits/MetadataSearch/QueryTask.h"

#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/MetadataSearch/QueryError.h"
#include "Toolkits/MetadataSearch/SearchEngineData.h"

namespace NmToolkit
{
CmQueryTask::CmQueryTask(std::string propertyName, std::shared_ptr<CmQueryGroup> group,
                         std::shared_ptr<CmSearchEngineQuery> query, std::shared_ptr<ImDataTransformer> transformer)
    : m_propertyName(std::move(propertyName))
    , m_group(std::move(group))
    , m_query(std::move(query))
    , m_transformer(std::move(transformer))
{
    // Uses the member, because the parameter of nearly the same name has been moved from.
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
        ImData* next = nullptr;
        m_query->GetData(&next);
        while (goOn && next != nullptr)
        {
            // Owns the result before the property is set, so a throw there still frees it.
            const std::shared_ptr<ImData> result(next);
            if (auto* engineData = dynamic_cast<CmSearchEngineData*>(next))
                engineData->SetProperty(SearchPropertyName, new CmStringProperty(m_propertyName));
            DataList items{result};
            goOn = Enqueue(m_transformer ? m_transformer->Transform(std::move(items)) : items);
            // Cleared before the next read: if GetData stores nothing, the loop must see null and
            // not the old pointer, which a second shared_ptr would free again.
            next = nullptr;
            if (goOn)
                m_query->GetData(&next);
        }
        // What the task's transformer still holds (open objects, pending samples) belongs to the
        // stream too; its end marker stays here, the group gets the task's end from Leave.
        if (goOn && m_transformer)
        {
            DataList held = m_transformer->Transform(DataList{nullptr});
            held.remove(nullptr);
            Enqueue(held);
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
    Leave();
}

bool CmQueryTask::Enqueue(const DataList& items)
{
    // Stops at the first refusal and drops the remaining items. An empty list returns true, so a
    // transformer that holds its data back does not end the reading.
    for (const auto& item : items)
        if (!m_group->EnqueueData(m_propertyName, item))
            return false;
    return true;
}

void CmQueryTask::Leave()
{
    if (m_left)
        return;
    // Set first, so a LeaveGroup that throws is not repeated from the destructor.
    m_left = true;
    m_group->LeaveGroup(m_propertyName);
}
} // namespace NmToolkit
