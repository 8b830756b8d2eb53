/*
 * Finds the archive table a reader should turn to for one column at a given time, and the time
 * span of a run of equal meta data across tables. Most searches walk the cached list from
 * ColumnEntries, forwards or from its newest end, and decide from a column's first and last record
 * per archive, without opening a table. The sequence search and the order check walk m_archives
 * themselves. The cached lists point into m_archives, so they are used under m_lock and must be
 * dropped whenever an archive is added, replaced or removed.
 */
#include "Database/ArchiveTables/TableArchives.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <optional>

namespace NmDatabase
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;
using Guard = NmThread::CmCriticalSectionScope;

// The part of one archive's column that carries the meta data: from its first record (to its
// last when both carry it), or its last record alone; invalid when neither carries it.
CmTimeSlice SequenceSliceOf(const SmArchiveTable& entry, const NmCommon::cistring_t& column, uint64_t metaData)
{
    const SmArchiveColumnInfo* info = entry.FindColumn(column);
    if (info == nullptr)
        return CmTimeSlice();
    if (info->m_firstMetaData == metaData)
    {
        // Only the two outer records are compared. With a first record 10-20 and a last record
        // 50-60 that both match, the answer is 10-60, whatever lies between; if only the first
        // matches it is 10-20.
        CmTimeSlice slice = info->m_firstRecord;
        if (info->m_lastMetaData == metaData)
            slice.SetEnd(info->m_lastRecord.GetEnd());
        return slice;
    }
    if (info->m_lastMetaData == metaData)
        return info->m_lastRecord;
    return CmTimeSlice();
}

// The end is exclusive: 10-20 holds 10 and 19 but not 20, so of two touching slices only the later
// one holds the shared instant. An empty slice holds nothing.
bool Holds(const CmTimeSlice& slice, const CmTimeStamp& time)
{
    return slice.IsValid() && slice.GetBegin() <= time && time < slice.GetEnd();
}
} // namespace

const TableArchives::column_entries_t& TableArchives::ColumnEntries(const NmCommon::cistring_t& column)
{
    auto found = m_columnEntries.find(column);
    if (found != m_columnEntries.end())
        return found->second;
    column_entries_t entries;
    for (const auto& item : m_archives)
        if (const SmArchiveColumnInfo* info = item.second.FindColumn(column))
            entries.push_back({&item.second, info});
    // An empty list is kept too, so a column found in no archive is scanned for only once. The
    // returned reference survives later insertions for other columns, as map nodes do not move.
    return m_columnEntries.emplace(column, std::move(entries)).first->second;
}

std::string TableArchives::GetNextArchiveOfColumn(const std::string&, const NmCommon::cistring_t& column,
                                                  bool continuity, const CmTimeStamp& time)
{
    const Guard guard(m_lock, true);
    bool seen = false;
    CmTimeStamp lastEnd;
    uint64_t lastMetaData = 0;
    for (const SmColumnEntry& item : ColumnEntries(column))
    {
        const SmArchiveColumnInfo* info = item.m_info;
        // The last record is the archive's latest one, so if it does not begin after the time, no
        // record here does.
        if (info->m_lastRecord.GetBegin() > time)
        {
            // A sequence that runs on from the archive before continues there, not here.
            const bool continuation =
                continuity && seen && info->m_lastMetaData == lastMetaData && info->m_firstRecord.GetBegin() == lastEnd;
            if (!continuation)
                return item.m_entry->m_name;
        }
        // Skipped archives are remembered as well, so a run that spans several archives is
        // followed from neighbour to neighbour until it breaks.
        seen = true;
        lastEnd = info->m_lastRecord.GetEnd();
        lastMetaData = info->m_lastMetaData;
    }
    return std::string();
}

std::string TableArchives::GetPreviousArchiveOfColumn(const std::string&, const NmCommon::cistring_t& column,
                                                      bool continuity, const CmTimeStamp& time)
{
    const Guard guard(m_lock, true);
    bool seen = false;
    CmTimeStamp firstBegin;
    uint64_t firstMetaData = 0;
    const column_entries_t& entries = ColumnEntries(column);
    for (auto item = entries.rbegin(); item != entries.rend(); ++item)
    {
        const SmArchiveColumnInfo* info = item->m_info;
        const CmTimeSlice& first = info->m_firstRecord;
        // For time 20 a first record 10-20 lies before it and qualifies, while an empty record
        // 20-20 lies at the time itself and does not; it would for 21.
        if (time > first.GetEnd() || (time == first.GetEnd() && !first.IsEmpty()))
        {
            const bool continuation = continuity && seen && info->m_firstMetaData == firstMetaData &&
                                      info->m_lastRecord.GetEnd() == firstBegin;
            if (!continuation)
                return item->m_entry->m_name;
        }
        seen = true;
        firstBegin = first.GetBegin();
        firstMetaData = info->m_firstMetaData;
    }
    return std::string();
}

CmTimeSlice TableArchives::GetSequenceTimeSlice(const std::string&, const NmCommon::cistring_t& column,
                                                const CmTimeStamp& time, uint64_t metaData,
                                                const CmTimeSlice& liveSlice, uint64_t liveMetaData)
{
    const Guard guard(m_lock, true);
    const bool inLive = Holds(liveSlice, time);
    // Besides giving the only possible answer, this return protects the std::prev below, which
    // needs at least one archive.
    if (m_archives.empty())
        return inLive && metaData == liveMetaData ? liveSlice : CmTimeSlice();

    // If several archives share the greatest begin, this is the first inserted of them.
    const auto newestBegin = m_archives.lower_bound(std::prev(m_archives.end())->first);
    CmTimeSlice result;
    // Where the walks towards older and newer archives start; end() for no walk.
    auto backward = m_archives.end();
    auto forward = m_archives.end();
    if (inLive)
    {
        if (metaData != liveMetaData)
            return CmTimeSlice();
        result = liveSlice;
        backward = newestBegin;
    }
    else
    {
        // The search starts one archive past the time and steps back. With archives 0-10, 10-20
        // and 20-30 and time 15 it looks at 20-30, then at 10-20. It gives up at the first archive
        // ending at or before the time.
        auto entry = m_archives.upper_bound(time);
        if (entry == m_archives.end())
            entry = newestBegin;
        for (;;)
        {
            if (!(entry->second.m_slice.GetEnd() > time))
                return CmTimeSlice();
            const CmTimeSlice slice = SequenceSliceOf(entry->second, column, metaData);
            if (Holds(slice, time))
            {
                result = slice;
                backward = entry == m_archives.begin() ? m_archives.end() : std::prev(entry);
                forward = std::next(entry);
                break;
            }
            if (entry == m_archives.begin())
                return CmTimeSlice();
            --entry;
        }
    }

    // Runs join only where they touch exactly. A result of 30-40 and an older slice 20-30 give
    // 20-40, and the next older slice must then end at 20. An archive lacking the column or the
    // meta data ends the walk.
    for (auto entry = backward; entry != m_archives.end();)
    {
        const CmTimeSlice slice = SequenceSliceOf(entry->second, column, metaData);
        if (!slice.IsValid() || slice.GetEnd() != result.GetBegin())
            break;
        result.SetBegin(slice.GetBegin());
        entry = entry == m_archives.begin() ? m_archives.end() : std::prev(entry);
    }
    if (inLive)
        return result;
    auto entry = forward;
    for (; entry != m_archives.end(); ++entry)
    {
        const CmTimeSlice slice = SequenceSliceOf(entry->second, column, metaData);
        if (!slice.IsValid() || slice.GetBegin() != result.GetEnd())
            break;
        result.SetEnd(slice.GetEnd());
    }
    // The live table can join only if the forward walk passed the newest archive without a break.
    // When the starting archive is itself the newest, that walk is empty and this still applies.
    if (entry == m_archives.end() && liveSlice.IsValid() && liveSlice.GetBegin() == result.GetEnd() &&
        metaData == liveMetaData)
        result.SetEnd(liveSlice.GetEnd());
    return result;
}

std::string TableArchives::GetFirstArchiveOfColumn(const std::string&, const NmCommon::cistring_t& column)
{
    const Guard guard(m_lock, true);
    const column_entries_t& entries = ColumnEntries(column);
    return entries.empty() ? std::string() : entries.front().m_entry->m_name;
}

std::string TableArchives::GetLastArchiveOfColumn(const std::string&, const NmCommon::cistring_t& column)
{
    const Guard guard(m_lock, true);
    const column_entries_t& entries = ColumnEntries(column);
    return entries.empty() ? std::string() : entries.back().m_entry->m_name;
}

std::string TableArchives::GetNearestArchiveOfColumn(const std::string& defaultName, const NmCommon::cistring_t& column,
                                                     const CmTimeStamp& time, const CmTimeSlice& defaultSlice)
{
    const Guard guard(m_lock, true);
    std::string candidate = defaultName;
    CmTimeSlice candidateSlice = defaultSlice;
    const column_entries_t& entries = ColumnEntries(column);
    for (auto item = entries.rbegin(); item != entries.rend(); ++item)
    {
        const SmArchiveColumnInfo* info = item->m_info;
        const CmTimeSlice& first = info->m_firstRecord;
        const CmTimeSlice& last = info->m_lastRecord;
        // The begin is tested too, so that an empty last record 20-20 does not count as past at
        // time 20; the test below then accepts it.
        if (time > last.GetBegin() && !(time < last.GetEnd()))
        {
            // Between this archive and the newer candidate: the nearer one; equal distances go
            // to the newer.
            if (!candidateSlice.IsValid() || (time - last.GetEnd()) < (candidateSlice.GetBegin() - time))
                return item->m_entry->m_name;
            return candidate;
        }
        if (!(time < first.GetBegin()) && (time == first.GetEnd() || time < last.GetEnd()))
            return item->m_entry->m_name;
        candidate = item->m_entry->m_name;
        candidateSlice = first;
    }
    // Reached when no archive stopped the walk. If the time precedes them all, the candidate is
    // the oldest archive; if no archive holds the column it is still the default name, which
    // becomes an empty answer.
    return NmCommon::cistring_t(candidate) == NmCommon::cistring_t(defaultName) ? std::string() : candidate;
}

std::string TableArchives::GetArchiveOfColumnAtOrBefore(const std::string&, const NmCommon::cistring_t& column,
                                                        const CmTimeStamp& time)
{
    const Guard guard(m_lock, true);
    const column_entries_t& entries = ColumnEntries(column);
    for (auto item = entries.rbegin(); item != entries.rend(); ++item)
        if (!(item->m_info->m_firstRecord.GetBegin() > time))
            return item->m_entry->m_name;
    return std::string();
}

std::string TableArchives::GetArchiveOfColumnAtOrAfter(const std::string&, const NmCommon::cistring_t& column,
                                                       const CmTimeStamp& time)
{
    const Guard guard(m_lock, true);
    // The second test admits an empty last record lying exactly at the time, which the exclusive
    // end alone would miss.
    for (const SmColumnEntry& item : ColumnEntries(column))
        if (time < item.m_info->m_lastRecord.GetEnd() || !(time > item.m_info->m_lastRecord.GetBegin()))
            return item.m_entry->m_name;
    return std::string();
}

bool TableArchives::IsColumnInTimeOrder(const NmCommon::cistring_t& column, const CmTimeSlice& liveFirst)
{
    const Guard guard(m_lock, true);
    auto found = m_columnOrders.find(column);
    if (found == m_columnOrders.end())
    {
        bool ordered = true;
        bool seen = false;
        CmTimeStamp lastEnd;
        for (const auto& item : m_archives)
        {
            const SmArchiveColumnInfo* info = item.second.FindColumn(column);
            if (info == nullptr)
                continue;
            // Touching is in order: 0-10 followed by a begin of 10 passes, a begin of 8 does not.
            // Comparing neighbours is enough, since one failure settles the result.
            ordered = ordered && (!seen || !(info->m_firstRecord.GetBegin() < lastEnd));
            seen = true;
            lastEnd = info->m_lastRecord.GetEnd();
        }
        found =
            m_columnOrders.emplace(column, std::make_pair(ordered, seen ? std::optional(lastEnd) : std::nullopt)).first;
    }
    const auto& [ordered, lastEnd] = found->second;
    // The live record is compared on every call and stays out of the cache, because it is the
    // caller's and can differ between calls. Without archives of the column, or without a live
    // record, there is nothing to overlap.
    return ordered && (!lastEnd || !liveFirst.IsValid() || !(liveFirst.GetBegin() < *lastEnd));
}

void TableArchives::GetArchiveRangesOfColumn(const NmCommon::cistring_t& column,
                                             std::vector<SmArchiveColumnRange>& ranges)
{
    const Guard guard(m_lock, true);
    for (const SmColumnEntry& item : ColumnEntries(column))
        ranges.push_back({item.m_entry->m_name, item.m_info->m_firstRecord, item.m_info->m_lastRecord});
}
} // namespace NmDatabase
