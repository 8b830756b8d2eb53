#include "Database/Core/TableStickerHandler.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/StringUtils.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
NmTimeStamp::CmTimeSlice SliceOf(const SmSticker& sticker)
{
    return NmTimeStamp::CmTimeSlice(sticker.m_begin, sticker.m_end);
}
} // namespace

bool TableStickerHandler::SmIdLess::operator()(const std::string& a, const std::string& b) const
{
    return NmCommon::CompareUtf8NoCase(a, b) < 0;
}

void TableStickerHandler::Validate(const SmSticker& sticker)
{
    if (sticker.m_end < sticker.m_begin)
        throw CmDatabaseError(__FILE__, __LINE__, "Sticker is not valid, the end time is before the begin time");
}

void TableStickerHandler::CreateSticker(const SmSticker& sticker)
{
    Validate(sticker);
    if (m_stickers.count(sticker.m_id) > 0)
        throw CmDatabaseError(__FILE__, __LINE__, "Error creating sticker!. Specified sticker id already exists.");
    m_stickers.emplace(sticker.m_id, sticker);
}

void TableStickerHandler::UpdateSticker(const SmSticker& sticker)
{
    Validate(sticker);
    const auto found = m_stickers.find(sticker.m_id);
    if (found == m_stickers.end())
        throw CmDatabaseError(__FILE__, __LINE__, "Error updating sticker!. Sticker id does not exist.");
    found->second = sticker;
}

void TableStickerHandler::DeleteSticker(const std::string& id)
{
    const auto found = m_stickers.find(id);
    if (found == m_stickers.end())
        throw CmDatabaseError(__FILE__, __LINE__, "Error deleting sticker!. Specified sticker id does not exist.");
    m_stickers.erase(found);
}

void TableStickerHandler::SetStickers(const std::vector<SmSticker>& stickers)
{
    sticker_map_t replacement;
    for (const SmSticker& sticker : stickers)
        replacement.emplace(sticker.m_id, sticker);
    if (replacement.size() < stickers.size())
        throw CmDatabaseError(__FILE__, __LINE__, "Stickers contain duplicate IDs");
    for (const SmSticker& sticker : stickers)
        Validate(sticker);
    m_stickers = std::move(replacement);
}

NmTimeStamp::CmTimeSlice TableStickerHandler::GetStickerTimeSlice(const std::string& id) const
{
    const auto found = m_stickers.find(id);
    if (found == m_stickers.end())
        throw CmDatabaseError(__FILE__, __LINE__,
                              "Error getting sticker timeslice!. Specified sticker id does not exist.");
    return SliceOf(found->second);
}

std::vector<NmTimeStamp::CmTimeSlice> TableStickerHandler::GetStickerTimeSlices() const
{
    std::vector<NmTimeStamp::CmTimeSlice> slices;
    slices.reserve(m_stickers.size());
    for (const auto& entry : m_stickers)
        slices.push_back(SliceOf(entry.second));
    std::stable_sort(slices.begin(), slices.end(),
                     [](const auto& a, const auto& b) { return a.GetBegin() < b.GetBegin(); });
    std::vector<NmTimeStamp::CmTimeSlice> merged;
    for (const auto& slice : slices)
    {
        if (!merged.empty() && merged.back().Overlaps(slice))
            merged.back() = merged.back().Union(slice);
        else
            merged.push_back(slice);
    }
    return merged;
}

bool TableStickerHandler::OverlapsAnySticker(const NmTimeStamp::CmTimeSlice& slice) const
{
    return std::any_of(m_stickers.begin(), m_stickers.end(),
                       [&slice](const auto& entry) { return SliceOf(entry.second).Overlaps(slice); });
}
} // namespace NmDatabase
