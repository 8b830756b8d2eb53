/*
 * Registers archives by begin time and answers questions about their ranges, banks, sticker locks
 * and deletion order. An entry with a valid slice goes into m_archives and, under its bank's
 * identity, into m_banks, and the two must change together; pending names and unreadable entries
 * are kept beside them. Sticker changes recompute the tables' lock flags and leave the merged
 * slices behind, against which AddArchive checks newcomers. Changed sources collect in
 * m_changedNames until AnnounceChanges posts them. Methods holding m_lock call others that take it
 * again, so the lock must let its own thread re-enter.
 */
#include "Database/ArchiveTables/TableArchives.h"

#include "Database/Core/Event.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;
using Guard = NmThread::CmCriticalSectionScope;

bool SameName(const std::string& a, const std::string& b)
{
    return NmCommon::cistring_t(a) == NmCommon::cistring_t(b);
}

// Removes the one pair of the bank index that holds this very table; other tables beginning at
// the same time stay.
void RemoveFromBank(std::map<uint64_t, TableArchives::bank_tables_t>& banks, const SmArchiveTable& entry)
{
    const auto bank = banks.find(GetBankIdentity(*entry.m_table));
    if (bank == banks.end())
        return;
    auto [first, last] = bank->second.equal_range(entry.m_slice.GetBegin());
    const auto pair = std::find_if(first, last, [&entry](const auto& item) { return item.second == entry.m_table; });
    if (pair != last)
        bank->second.erase(pair);
    // A bank without tables must lose its key, because HasArchivesOrStickers takes any key in
    // m_banks as a sign of archives.
    if (bank->second.empty())
        banks.erase(bank);
}
} // namespace

TableArchives::TableArchives(ImEventSink& eventSink)
    : m_eventSink(eventSink)
{
}

// Has to follow every insertion into or removal from m_archives, with the lock held. The release
// increment pairs with the acquire load in GetIndexChangeCount, which takes no lock; two equal
// counts mean the index did not change in between.
void TableArchives::IndexChanged()
{
    m_columnOrders.clear();
    m_columnEntries.clear();
    m_indexChanges.fetch_add(1, std::memory_order_release);
}

uint64_t TableArchives::GetIndexChangeCount() const
{
    return m_indexChanges.load(std::memory_order_acquire);
}

// An entry without a valid slice stays out of both time-ordered maps, since it has no usable begin
// to be filed under. It can still leave a pending name or an unreadable entry, and its source
// counts as changed either way.
void TableArchives::AddArchive(const std::string& archiveSource, const SmArchiveTable& entry, bool announce)
{
    const Guard guard(m_lock, true);
    const bool indexed = entry.m_slice.IsValid();
    if (indexed)
    {
        m_archives.emplace(entry.m_slice.GetBegin(), entry);
        IndexChanged();
        m_banks[GetBankIdentity(*entry.m_table)].emplace(entry.m_slice.GetBegin(), entry.m_table);
    }
    if (entry.m_pending)
        m_pendingNames.insert(entry.m_name);
    // A read error does not rule out a valid slice: when the columns were read but asking whether
    // the table is kept open failed, the entry is indexed and the error is only logged.
    if (!entry.m_readError.empty())
    {
        // An archive nobody can read still holds recordings of the master table: it stays listed,
        // so the master table is not taken for empty, and its name is reported.
        if (!indexed)
            m_unreadable.push_back(entry);
        m_eventSink.LogError("Archive table '" + entry.m_name + "' could not be read: " + entry.m_readError);
    }
    if (indexed)
    {
        bool locked = false;
        if (!m_lockedSlices.empty())
        {
            // Finds the first locked slice that begins at or after the entry; only that one and
            // its predecessor need testing. With locks 5 to 12 and 30 to 40, an entry 10 to 20
            // lands on 30 to 40, which misses, and the step back to 5 to 12 gives the overlap.
            const auto next = std::lower_bound(m_lockedSlices.begin(), m_lockedSlices.end(), entry.m_slice.GetBegin(),
                                               [](const CmTimeSlice& slice, const CmTimeStamp& begin)
                                               { return slice.GetBegin() < begin; });
            if (next != m_lockedSlices.end())
                locked = next->Overlaps(entry.m_slice) ||
                         (next != m_lockedSlices.begin() && std::prev(next)->Overlaps(entry.m_slice));
            else
                locked = m_lockedSlices.back().Overlaps(entry.m_slice);
        }
        // Written even when false, so a flag the table brought along does not outlive its reason.
        entry.m_table->SetStickerFlag(locked);
    }
    m_changedNames.insert(archiveSource);
    if (announce)
        AnnounceChanges();
}

void TableArchives::AddArchiveTable(const std::string& archiveSource, const table_ptr_t& table)
{
    // The table is read before the lock is taken; only the registration itself runs under it.
    const SmArchiveTable entry(table);
    AddArchive(archiveSource, entry, true);
}

void TableArchives::ReplaceArchive(const std::string& archiveSource, const std::string& archiveName,
                                   const table_ptr_t& table)
{
    // Held over both steps, so no other thread finds the archive absent in between. The removal
    // stays unannounced and its changed name goes out with the addition. An unknown archive name
    // makes this a plain addition.
    const Guard guard(m_lock, true);
    RemoveArchive(archiveSource, archiveName, false);
    const SmArchiveTable entry(table);
    AddArchive(archiveSource, entry, true);
}

void TableArchives::RemoveArchive(const std::string& archiveSource, const std::string& archiveName, bool announce)
{
    const Guard guard(m_lock, true);
    bool removed = false;
    for (auto entry = m_archives.begin(); entry != m_archives.end();)
    {
        if (!SameName(entry->second.m_name, archiveName))
        {
            ++entry;
            continue;
        }
        // Must come before the erase, because the bank lookup needs the entry's table and begin.
        RemoveFromBank(m_banks, entry->second);
        entry = m_archives.erase(entry);
        IndexChanged();
        removed = true;
    }
    // Both places are searched even after a hit above: a pending archive without a valid slice is
    // known only by its name here, and an unreadable one only by its entry.
    removed |= m_pendingNames.erase(archiveName) > 0;
    removed |= m_unreadable.remove_if([&archiveName](const SmArchiveTable& entry)
                                      { return SameName(entry.m_name, archiveName); }) > 0;
    if (!removed)
        return;
    m_changedNames.insert(archiveSource);
    if (announce)
        AnnounceChanges();
}

void TableArchives::RemoveArchivesOfBank(uint64_t bank)
{
    const Guard guard(m_lock, true);
    for (auto entry = m_archives.begin(); entry != m_archives.end();)
    {
        if (GetBankIdentity(*entry->second.m_table) != bank)
        {
            ++entry;
            continue;
        }
        // Copied before the erase, which may release the last reference to the table.
        const std::string archiveSource = entry->second.m_table->GetArchiveSource();
        m_pendingNames.erase(entry->second.m_name);
        entry = m_archives.erase(entry);
        IndexChanged();
        m_changedNames.insert(archiveSource);
    }
    // The unreadable archives of the bank leave with it: their tables go with the bank.
    for (auto entry = m_unreadable.begin(); entry != m_unreadable.end();)
    {
        if (GetBankIdentity(*entry->m_table) != bank)
        {
            ++entry;
            continue;
        }
        m_changedNames.insert(entry->m_table->GetArchiveSource());
        entry = m_unreadable.erase(entry);
    }
    // The whole bank goes at once, so the loop above has no need to take single tables out of the
    // bank index.
    m_banks.erase(bank);
    AnnounceChanges();
}

// Stickers stay, and no change is announced. The locked slices are derived from the stickers and
// are filled again by the next sticker call.
void TableArchives::Clear()
{
    const Guard guard(m_lock, true);
    m_archives.clear();
    IndexChanged();
    m_lockedSlices.clear();
    m_banks.clear();
    m_pendingNames.clear();
    m_unreadable.clear();
}

void TableArchives::AnnounceChanges()
{
    const Guard guard(m_lock, true);
    while (!m_changedNames.empty())
    {
        const std::string name = m_changedNames.begin()->str();
        m_eventSink.PostEvent(
            SmEvent(ChangedEventId, EventSeverityInternal, "Archive table was changed!", "", "", "", name, ""));
        // Dropped only after posting, so a name whose event throws stays queued for the next
        // announcement.
        m_changedNames.erase(m_changedNames.begin());
    }
}

void TableArchives::CreateSticker(const SmSticker& sticker)
{
    const Guard guard(m_lock, true);
    m_stickers.CreateSticker(sticker);
    ApplyStickerLocks(m_stickers.GetStickerTimeSlices());
}

void TableArchives::UpdateSticker(const SmSticker& sticker)
{
    const Guard guard(m_lock, true);
    m_stickers.UpdateSticker(sticker);
    ApplyStickerLocks(m_stickers.GetStickerTimeSlices());
}

void TableArchives::DeleteSticker(const std::string& id)
{
    const Guard guard(m_lock, true);
    m_stickers.DeleteSticker(id);
    ApplyStickerLocks(m_stickers.GetStickerTimeSlices());
}

void TableArchives::SetStickers(const std::vector<SmSticker>& stickers)
{
    const Guard guard(m_lock, true);
    m_stickers.SetStickers(stickers);
    ApplyStickerLocks(m_stickers.GetStickerTimeSlices());
}

// Expects the slices sorted by begin and free of overlaps. It rewrites the flag of every indexed
// table, which is how deleting a sticker unlocks archives.
void TableArchives::ApplyStickerLocks(const slices_t& merged)
{
    // Entries and merged slices both run by begin, so one forward position serves every entry.
    auto slice = merged.begin();
    for (const auto& [begin, entry] : m_archives)
    {
        // A slice that ends before this entry begins also ends before all later ones, so it can be
        // passed for good. With slices 5 to 12 and 30 to 40, the entry at 10 still tests the
        // first, while the entry at 25 moves on to the second.
        while (slice != merged.end() && slice->GetEnd() < begin)
            ++slice;
        entry.m_table->SetStickerFlag(slice != merged.end() && slice->Overlaps(entry.m_slice));
    }
    m_lockedSlices = merged;
}

uint64_t TableArchives::GetStickerSize(const std::string& id)
{
    const Guard guard(m_lock, true);
    const CmTimeSlice sticker = m_stickers.GetStickerTimeSlice(id);
    auto entry = m_archives.upper_bound(sticker.GetBegin());
    // The archive beginning at or before the sticker may reach into it. For archives 10 to 20 and
    // 20 to 30 and a sticker 12 to 22, upper_bound gives the one at 20, and the step back adds the
    // one at 10.
    if (entry != m_archives.begin())
        --entry;
    uint64_t size = 0;
    for (; entry != m_archives.end() && !(entry->first > sticker.GetEnd()); ++entry)
        if (entry->second.m_slice.Overlaps(sticker))
            size += entry->second.m_table->GetSizeUnlocked();
    return size;
}

bool TableArchives::IsCoveredBySticker(const CmTimeSlice& slice)
{
    const Guard guard(m_lock, true);
    return m_stickers.OverlapsAnySticker(slice);
}

size_t TableArchives::GetNumberOfArchives()
{
    const Guard guard(m_lock, true);
    return m_archives.size();
}

bool TableArchives::HasArchives()
{
    const Guard guard(m_lock, true);
    return !m_archives.empty();
}

// Wider than HasArchives, which sees only indexed entries: pending names, unreadable archives and
// stickers count here too.
bool TableArchives::HasArchivesOrStickers()
{
    const Guard guard(m_lock, true);
    return !m_archives.empty() || !m_banks.empty() || !m_pendingNames.empty() || !m_unreadable.empty() ||
           !m_stickers.GetStickerTimeSlices().empty();
}

bool TableArchives::HasArchivesInBank(uint64_t bank)
{
    const Guard guard(m_lock, true);
    const auto found = m_banks.find(bank);
    return found != m_banks.end() && !found->second.empty();
}

bool TableArchives::HasLockedArchiveInBank(uint64_t bank)
{
    const Guard guard(m_lock, true);
    return std::any_of(m_archives.begin(), m_archives.end(),
                       [bank](const auto& item) {
                           return GetBankIdentity(*item.second.m_table) == bank &&
                                  item.second.m_table->GetStickerFlag();
                       });
}

uint64_t TableArchives::GetLockedSizeInBank(uint64_t bank)
{
    const Guard guard(m_lock, true);
    uint64_t size = 0;
    const auto found = m_banks.find(bank);
    if (found != m_banks.end())
        for (const auto& [begin, table] : found->second)
            if (table->GetStickerFlag())
                size += table->GetSizeUnlocked();
    return size;
}

CmTimeStamp TableArchives::GetEarliestArchiveTime(const CmTimeStamp& defaultTime)
{
    const Guard guard(m_lock, true);
    return m_archives.empty() ? defaultTime : m_archives.begin()->first;
}

// Yields the largest time stamp when the bank has no archive, so a caller can take the minimum
// over several registers without a special case.
CmTimeStamp TableArchives::GetEarliestArchiveTimeInBank(uint64_t bank)
{
    const Guard guard(m_lock, true);
    CmTimeStamp earliest = CmTimeStamp::FromTicks(UINT64_MAX);
    const auto found = m_banks.find(bank);
    if (found != m_banks.end() && !found->second.empty())
        earliest = std::min(earliest, found->second.begin()->second->GetBeginTime());
    return earliest;
}

// Appends the indexed names by begin time, then the unreadable ones, which may carry the
// placeholder name.
void TableArchives::GetArchiveNames(names_t& names)
{
    const Guard guard(m_lock, true);
    for (const auto& item : m_archives)
        names.push_back(item.second.m_name);
    for (const SmArchiveTable& entry : m_unreadable)
        names.push_back(entry.m_name);
}

void TableArchives::GetArchiveNamesOverlapping(const CmTimeSlice& slice, names_t& names)
{
    const Guard guard(m_lock, true);
    for (const auto& [begin, entry] : m_archives)
    {
        if (begin > slice.GetEnd())
            break;
        // Both ends are inclusive: an archive 0 to 10 counts as overlapping a slice 10 to 20.
        if (slice.GetBegin() <= entry.m_slice.GetEnd() && slice.GetEnd() >= begin)
            names.push_back(entry.m_name);
    }
}

TableArchives::names_set_t TableArchives::GetPendingArchiveNames()
{
    const Guard guard(m_lock, true);
    return m_pendingNames;
}

// The entry's slice dates from when the entry was made; asking the table gives its present one.
CmTimeSlice TableArchives::SliceOf(const SmArchiveTable& entry, bool fromTables) const
{
    return fromTables ? entry.m_table->GetTableTimeSlice() : entry.m_slice;
}

void TableArchives::GetArchiveTimeSlices(bool fromTables, slices_t& slices)
{
    const Guard guard(m_lock, true);
    for (const auto& item : m_archives)
        slices.push_back(SliceOf(item.second, fromTables));
}

void TableArchives::GetTimeRangesOfColumn(const NmCommon::cistring_t& column, slices_t& ranges)
{
    const Guard guard(m_lock, true);
    for (const auto& item : m_archives)
        if (const SmArchiveColumnInfo* info = item.second.FindColumn(column))
            ranges.emplace_back(info->m_firstRecord.GetBegin(), info->m_lastRecord.GetEnd());
}

// The outer range spans all records, the inner one only what lies between the first and the last.
// First record 0 to 10 and last 90 to 100 give 0 to 100 and 10 to 90. A single record 5 to 8 gives
// an inner range with begin 8 and end 5, so callers must expect inverted ranges.
void TableArchives::GetTimeRangesOfColumnExt(const NmCommon::cistring_t& column, slices_t& outer, slices_t& inner)
{
    const Guard guard(m_lock, true);
    for (const auto& item : m_archives)
        if (const SmArchiveColumnInfo* info = item.second.FindColumn(column))
        {
            outer.emplace_back(info->m_firstRecord.GetBegin(), info->m_lastRecord.GetEnd());
            inner.emplace_back(info->m_firstRecord.GetEnd(), info->m_lastRecord.GetBegin());
        }
}

// Appends the overlapping archives plus a neighbour on each side where the query sticks out. With
// archives 0 to 10, 20 to 30, 40 to 50 and 60 to 70, the query 15 to 35 gives the first three, and
// 25 to 45 gives only 20 to 30 and 40 to 50.
void TableArchives::GetArchiveTimeSlicesAround(const CmTimeSlice& query, bool fromTables, slices_t& slices)
{
    const Guard guard(m_lock, true);
    if (m_archives.empty())
        return;
    const SmArchiveTable& newest = std::prev(m_archives.end())->second;
    // A query beginning at or after the newest archive's begin gets that archive alone, even if it
    // lies wholly behind it.
    if (!(newest.m_slice.GetBegin() > query.GetBegin()))
    {
        slices.push_back(SliceOf(newest, fromTables));
        return;
    }
    bool overlapSeen = false;
    // Only what this walk appended is taken back; the caller's elements stay.
    bool keptBefore = false;
    for (const auto& [begin, entry] : m_archives)
    {
        if (!overlapSeen && entry.m_slice.GetEnd() < query.GetBegin())
        {
            // Each earlier archive replaces the one before, so only the nearest predecessor
            // remains.
            if (keptBefore)
                slices.pop_back();
            slices.push_back(SliceOf(entry, fromTables));
            keptBefore = true;
        }
        else if (entry.m_slice.Overlaps(query))
        {
            // The first overlapping archive already covers the query's begin, so the predecessor
            // is not needed.
            if (!overlapSeen && keptBefore && !(query.GetBegin() < begin))
                slices.pop_back();
            overlapSeen = true;
            slices.push_back(SliceOf(entry, fromTables));
            if (!(query.GetEnd() > entry.m_slice.GetEnd()))
                return;
        }
        else if (overlapSeen || query.GetEnd() < begin)
        {
            // The first archive behind the query closes the result, also when the query fell into
            // a gap and overlapped nothing.
            slices.push_back(SliceOf(entry, fromTables));
            return;
        }
    }
}

// Picks neighbours much like GetArchiveTimeSlicesAround, but a query that overlaps no archive adds
// nothing. A chosen archive lacking the column is left out, and no farther one takes its place.
void TableArchives::GetTimeRangesOfColumnInTimeRange(const NmCommon::cistring_t& column, const CmTimeSlice& query,
                                                     slices_t& ranges)
{
    const Guard guard(m_lock, true);
    const auto append = [&ranges, &column](const SmArchiveTable& entry)
    {
        if (const SmArchiveColumnInfo* info = entry.FindColumn(column))
            ranges.emplace_back(info->m_firstRecord.GetBegin(), info->m_lastRecord.GetEnd());
    };
    bool overlapSeen = false;
    for (auto item = m_archives.begin(); item != m_archives.end(); ++item)
    {
        const SmArchiveTable& entry = item->second;
        if (!entry.m_slice.Overlaps(query))
        {
            if (overlapSeen)
            {
                append(entry);
                return;
            }
            if (query.GetEnd() < entry.m_slice.GetBegin())
                return;
            continue;
        }
        // The query begins before its first overlapping archive, so the predecessor is added; the
        // check against begin() keeps std::prev off the start of the map.
        if (!overlapSeen && query.GetBegin() < entry.m_slice.GetBegin() && item != m_archives.begin())
            append(std::prev(item)->second);
        overlapSeen = true;
        append(entry);
        if (!(query.GetEnd() > entry.m_slice.GetEnd()))
            return;
    }
}

void TableArchives::GetArchivesOfTableInBank(archive_sources_t& archives, const table_ptr_t& table, bool inBank,
                                             CmArchiveFilter* filter)
{
    const Guard guard(m_lock, true);
    // Thrown before the list is cleared, so the caller's list survives the error.
    if (!table)
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Request error: MasterTable::GetArchivesOfTableInBank got null ptr!", 1);
    archives.clear();
    if (m_archives.empty())
        return;
    const uint64_t bank = GetBankIdentity(*table);
    for (const auto& item : m_archives)
    {
        const SmArchiveTable& entry = item.second;
        // With inBank false the test turns round and keeps the archives outside the table's bank.
        // A null filter accepts everything here, whereas SelectOldest then takes nothing.
        if ((GetBankIdentity(*entry.m_table) == bank) != inBank)
            continue;
        if (filter == nullptr || filter->Accept(*entry.m_table))
            archives.emplace_back(entry.m_name, entry.m_table->GetArchiveSource());
    }
}

void TableArchives::GetBankInfo(bank_sizes_t& banks, const table_ptr_t& liveTable)
{
    const Guard guard(m_lock, true);
    if (!liveTable)
        throw NmError::CmIntegrityError(QM_LOCATION, "Request error: MasterTable::GetBankInfo got null ptr!", 1);
    banks.clear();
    // The live table opens its directory's entry with its size and no locked bytes. A live table
    // of 100 with archives of 40 and a locked 60 beside it ends at 200 in total and 60 locked.
    banks[liveTable->GetParentDirectory()] = {liveTable->GetSizeUnlocked(), 0};
    for (const auto& item : m_archives)
    {
        NmInterface::ImTable& table = *item.second.m_table;
        const std::string bankName = table.GetParentDirectory();
        if (bankName.empty())
            continue;
        const uint64_t size = table.GetSizeUnlocked();
        auto& sizes = banks[bankName];
        sizes.first += size;
        if (table.GetStickerFlag())
            sizes.second += size;
    }
}

namespace
{
// The walk both deletion selections share: accepted tables from the oldest until their bytes
// reach the size limit, then while they begin before the time limit.
template <class Take>
void SelectOldest(const TableArchives::bank_tables_t& tables, uint64_t sizeLimit, const CmTimeStamp& timeLimit,
                  CmArchiveFilter* filter, Take take)
{
    uint64_t sum = 0;
    for (const auto& [begin, table] : tables)
    {
        // Stops only when both limits are met, and the sum counts accepted tables alone. With a
        // limit of 100, three tables of 60 and none before the time limit, the second is taken at
        // 60 and the third refused at 120, so the limit can be passed by part of one table.
        if (sum >= sizeLimit && !(table->GetBeginTime() < timeLimit))
            break;
        if (filter == nullptr || !filter->Accept(*table))
            continue;
        take(begin, table);
        sum += table->GetSizeUnlocked();
    }
}
} // namespace

// Adds to `selected` without emptying it, so the selections of several registers can gather in one
// map ordered by begin.
void TableArchives::SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const CmTimeStamp& timeLimit,
                                         bank_tables_t& selected, CmArchiveFilter* filter)
{
    const Guard guard(m_lock, true);
    const auto found = m_banks.find(bank);
    if (found == m_banks.end())
        return;
    SelectOldest(found->second, sizeLimit, timeLimit, filter,
                 [&selected](const CmTimeStamp& begin, const table_ptr_t& table) { selected.emplace(begin, table); });
}

// Applies the limits to the given map as a whole, using nothing of the register and taking no
// lock.
void TableArchives::SelectArchivesToRemove(const bank_tables_t& merged, uint64_t sizeLimit,
                                           const CmTimeStamp& timeLimit, infos_t& selected, CmArchiveFilter* filter)
{
    SelectOldest(merged, sizeLimit, timeLimit, filter,
                 [&selected](const CmTimeStamp&, const table_ptr_t& table)
                 {
                     selected.push_back({table->GetName(), table->GetArchiveSource(), table->GetBeginTime(),
                                         table->GetSizeUnlocked()});
                 });
}

void TableArchives::GetArchivesOfBankOlderThan(uint64_t bank, infos_t& archives, const NmTimeStamp::CmTimeSpan& age)
{
    CmTimeStamp now;
    now.SetCurrentTime();
    const CmTimeStamp limit = now - age;
    const Guard guard(m_lock, true);
    const auto found = m_banks.find(bank);
    if (found == m_banks.end())
        return;
    for (const auto& [begin, table] : found->second)
    {
        // The bank's tables run by begin, so the first one not older than the limit ends the walk;
        // one that began exactly at the limit is left out.
        if (!(begin < limit))
            break;
        archives.push_back(
            {table->GetName(), table->GetArchiveSource(), table->GetBeginTime(), table->GetSizeUnlocked()});
    }
}
} // namespace NmDatabase
