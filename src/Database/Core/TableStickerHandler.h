#pragma once

#include "Database/Core/Sticker.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <map>
#include <string>
#include <vector>

namespace NmDatabase
{
// The stickers of one table: unique ids (compared without letter case), none ending before it
// begins, reducible to sorted, non-overlapping time slices. Failures are CmDatabaseError type 0
// and change nothing. No lock: the owner calls it under its own.
class TableStickerHandler
{
public:
    void CreateSticker(const SmSticker& sticker);
    void UpdateSticker(const SmSticker& sticker);
    void DeleteSticker(const std::string& id);
    // Replaces every sticker by the list, or, when any id repeats or any sticker is invalid,
    // keeps the stored ones: stickers protect recordings, so a bad list must not drop them.
    void SetStickers(const std::vector<SmSticker>& stickers);

    NmTimeStamp::CmTimeSlice GetStickerTimeSlice(const std::string& id) const;
    // The union of all stickers as slices sorted by begin, touching ones merged.
    std::vector<NmTimeStamp::CmTimeSlice> GetStickerTimeSlices() const;
    bool OverlapsAnySticker(const NmTimeStamp::CmTimeSlice& slice) const;

private:
    struct SmIdLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using sticker_map_t = std::map<std::string, SmSticker, SmIdLess>;

    static void Validate(const SmSticker& sticker);

    sticker_map_t m_stickers;
};
} // namespace NmDatabase
