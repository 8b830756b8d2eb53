/*
 * Removes from each slice the results of objects that lack a required property. Transform erases
 * whatever is not a null, an out-of-band item or a slice with something left in it. Filter handles
 * one slice in three passes: it groups property values by object, picks the objects that have all
 * required ones, and erases the other results. The member vectors are scratch space shared by all
 * calls, so one instance must not run Transform on two threads at once.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataFilter.h"

#include "Primitives/Common/ClassMemo.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/MetadataSearch/Pipeline/SlicedData.h"

#include <algorithm>
#include <string>
#include <vector>

namespace NmToolkit
{
CmDataFilter::CmDataFilter(const std::map<std::string, std::string>& declarations)
{
    // Only the names are used; the declaration text is ignored here.
    for (const auto& [name, declaration] : declarations)
        m_required.insert(name);
}

DataList CmDataFilter::Transform(DataList input)
{
    // In place: what stays keeps its node.
    for (auto item = input.begin(); item != input.end();)
    {
        // The null test has to come first, since the second one dereferences the item.
        bool keep = !*item || IsOutOfBand(**item);
        if (!keep)
            if (auto* slice = NmCommon::CastByClass<CmSlicedData>(item->get()))
            {
                Filter(*slice);
                keep = !slice->GetItems().empty();
            }
        item = keep ? std::next(item) : input.erase(item);
    }
    return input;
}

void CmDataFilter::Filter(CmSlicedData& slice)
{
    // A slice holds few results, so flat lists serve better than trees.
    m_objectCount = 0;
    // Searches only the first m_objectCount entries, because those behind them hold data of an
    // earlier slice.
    const auto find = [&](const std::string& name)
    {
        const auto end = m_objects.begin() + static_cast<std::ptrdiff_t>(m_objectCount);
        return std::find_if(m_objects.begin(), end, [&](const SmObject& object) { return object.name == name; });
    };
    for (const auto& [end, item] : slice.GetItems())
    {
        const auto* search = NmCommon::CastByClass<const ImSearchData>(item.get());
        // A result without this property adds nothing to its object; it survives only if the
        // object qualifies through other results.
        const auto* property = NmCommon::CastByClass<const ImStringProperty>(item->GetProperty(SearchPropertyName));
        if (search == nullptr || property == nullptr)
            continue;
        std::string name = search->GetText();
        auto object = find(name);
        if (object == m_objects.begin() + static_cast<std::ptrdiff_t>(m_objectCount))
        {
            if (m_objectCount == m_objects.size())
                m_objects.emplace_back();
            // Computed anew, as emplace_back may have moved the storage.
            object = m_objects.begin() + static_cast<std::ptrdiff_t>(m_objectCount++);
            object->name = std::move(name);
            object->properties.clear();
        }
        // Points at the value held by the result, so it may be read only until the erasing loop
        // below.
        object->properties.push_back(&property->GetValueReference());
    }
    const auto objects = m_objects.begin();
    const auto objectsEnd = objects + static_cast<std::ptrdiff_t>(m_objectCount);
    const auto shared = find(std::string());
    const auto has = [](const SmObject& object, const std::string& required)
    {
        return std::any_of(object.properties.begin(), object.properties.end(),
                           [&](const std::string* property) { return *property == required; });
    };
    // Results without an object count for every object; alone they survive only when they cover
    // every declaration themselves.
    m_kept.clear();
    // With color and motion required, object 7 showing color and a result without an object
    // showing motion, 7 is kept but the result without an object is not. With nothing required,
    // every object found is kept.
    for (auto object = objects; object != objectsEnd; ++object)
        if (std::all_of(m_required.begin(), m_required.end(),
                        [&](const std::string& required)
                        { return has(*object, required) || (shared != objectsEnd && has(*shared, required)); }))
            m_kept.push_back(&object->name);
    // m_kept points at names inside m_objects, which must not change during this loop.
    for (auto item = slice.GetItems().begin(); item != slice.GetItems().end();)
    {
        const auto* search = NmCommon::CastByClass<const ImSearchData>(item->second.get());
        const bool keep = search != nullptr && std::any_of(m_kept.begin(), m_kept.end(),
                                                           [name = search->GetText()](const std::string* object)
                                                           { return *object == name; });
        item = keep ? std::next(item) : slice.GetItems().erase(item);
    }
}
} // namespace NmToolkit
