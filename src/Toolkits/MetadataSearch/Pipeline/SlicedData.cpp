/*
 * Answers property and text requests for a slice of time by walking its items in order of their
 * end times, so the result that ends first takes precedence.
 */
#include "Toolkits/MetadataSearch/Pipeline/SlicedData.h"

#include "Primitives/Common/ClassMemo.h"

#include <set>

namespace NmToolkit
{
ImProperty* CmSlicedData::GetProperty(const std::string& name) const
{
    for (const auto& [end, item] : m_items)
        if (ImProperty* property = item->GetProperty(name))
            return property;
    return nullptr;
}

std::string CmSlicedData::GetText() const
{
    // Most slices hold one result: its text is the answer, with no names to tell apart.
    if (m_items.size() == 1)
    {
        // A single item that is not a search result gives an empty text.
        const auto* search = NmCommon::CastByClass<const ImSearchData>(m_items.begin()->second.get());
        return search != nullptr ? search->GetText() : std::string();
    }
    std::string text;
    std::set<std::string> seen;
    for (const auto& [end, item] : m_items)
        if (const auto* search = NmCommon::CastByClass<const ImSearchData>(item.get()))
        {
            std::string name = search->GetText();
            // The set only detects repeats; the order comes from the items, so "2", "1", "2" gives
            // "2, 1".
            if (!seen.insert(name).second)
                continue;
            if (!text.empty())
                text += ", ";
            text += name;
        }
    return text;
}
} // namespace NmToolkit
