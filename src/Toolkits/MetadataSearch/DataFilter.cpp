/*
 * Reduces search data to the objects that carry the full set of required names. Transform walks
 * the input list and has Filter prune each slice in place; a slice left empty is dropped, and so
 * is an in-band item that is not a slice. The constructor takes just the keys of its map, so the
 * declarations' values play no part.
 */
#include "Toolkits/MetadataSearch/DataFilter.h"

#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/MetadataSearch/SlicedData.h"

#include <algorithm>

namespace NmToolkit
{
CmDataFilter::CmDataFilter(const std::map<std::string, std::string>& declarations)
{
    for (const auto& [name, declaration] : declarations)
        m_required.insert(name);
}

DataList CmDataFilter::Transform(DataList input)
{
    DataList output;
    for (auto& item : input)
    {
        // Null entries and out-of-band items pass through untouched.
        if (!item || IsOutOfBand(*item))
            output.push_back(std::move(item));
        else if (auto* slice = dynamic_cast<CmSlicedData*>(item.get()))
        {
            Filter(*slice);
            if (!slice->GetItems().empty())
                output.push_back(std::move(item));
        }
    }
    return output;
}

void CmDataFilter::Filter(CmSlicedData& slice) const
{
    std::set<std::string> shared;
    std::map<std::string, std::set<std::string>> objects;
    for (const auto& [end, item] : slice.GetItems())
    {
        const auto* search = dynamic_cast<const ImSearchData*>(item.get());
        const auto* property = dynamic_cast<const ImStringProperty*>(item->GetProperty(SearchPropertyName));
        if (search == nullptr || property == nullptr)
            continue;
        const std::string name = search->GetText();
        (name.empty() ? shared : objects[name]).insert(property->GetValue());
    }
    // Properties of search data with empty text count for each named object: with {a} shared, an
    // object holding {b} meets the requirement {a, b}.
    for (auto& [name, properties] : objects)
        properties.insert(shared.begin(), shared.end());
    if (!shared.empty())
        objects[""] = shared;
    std::set<std::string> kept;
    for (const auto& [name, properties] : objects)
        if (std::includes(properties.begin(), properties.end(), m_required.begin(), m_required.end()))
            kept.insert(name);
    for (auto item = slice.GetItems().begin(); item != slice.GetItems().end();)
    {
        const auto* search = dynamic_cast<const ImSearchData*>(item->second.get());
        // An object stays or goes as a whole; items that are not search data go too.
        item = search == nullptr || kept.count(search->GetText()) == 0 ? slice.GetItems().erase(item) : std::next(item);
    }
}
} // namespace NmToolkit
