/*
 * Keeps unfinished objects in m_open by name and finished ones in m_finished by begin time. Each
 * sample is appended to its object, a stop flag moves that object across, and ReleaseFinished then
 * emits those whose turn has come. Both maps persist between calls, so an object may span several
 * inputs; a null finishes all open objects and empties both.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataConcatenator.h"

#include "Primitives/Common/ClassMemo.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineData.h"

#include <algorithm>
#include <limits>

namespace NmToolkit
{
DataList CmDataConcatenator::Transform(DataList input)
{
    DataList output;
    for (auto& item : input)
    {
        if (!item)
        {
            // m_open is sorted by name, so its objects pass through m_finished to leave in begin
            // order.
            for (const auto& [name, object] : m_open)
                m_finished.emplace(object->GetBeginTimeStamp(), object);
            m_open.clear();
            for (auto& [begin, object] : m_finished)
                output.push_back(std::move(object));
            m_finished.clear();
            output.push_back(nullptr);
            continue;
        }
        if (IsOutOfBand(*item))
        {
            output.push_back(std::move(item));
            continue;
        }
        const auto* sample = NmCommon::CastByClass<const CmSearchEngineData>(item.get());
        if (sample == nullptr)
            continue;
        const std::string name = sample->GetText();
        // A repeated start flag finds the object already open and appends to it. Without the flag
        // an unknown name yields end(), and the sample is dropped.
        auto open = sample->IsStart() ? m_open.try_emplace(name, std::make_shared<CmConcatenatedData>(name)).first
                                      : m_open.find(name);
        if (open != m_open.end())
        {
            const std::shared_ptr<CmConcatenatedData> object = open->second;
            object->Append(item);
            if (sample->IsStop())
            {
                m_finished.emplace(object->GetBeginTimeStamp(), object);
                m_open.erase(open);
            }
        }
        ReleaseFinished(output);
    }
    return output;
}

// If A has been open since 0 and B ran 5-8, B waits; once A stops, A leaves and then B. With
// nothing open the limit is the largest time, which releases everything.
void CmDataConcatenator::ReleaseFinished(DataList& output)
{
    int64_t earliestOpen = std::numeric_limits<int64_t>::max();
    for (const auto& [name, object] : m_open)
        earliestOpen = std::min(earliestOpen, object->GetBeginTimeStamp());
    const auto end = m_finished.upper_bound(earliestOpen);
    for (auto finished = m_finished.begin(); finished != end; ++finished)
        output.push_back(std::move(finished->second));
    m_finished.erase(m_finished.begin(), end);
}
} // namespace NmToolkit
