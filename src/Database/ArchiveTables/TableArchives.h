#pragma once

#include "Database/ArchiveTables/ArchiveFilter.h"
#include "Database/ArchiveTables/ArchiveTable.h"
#include "Database/ArchiveTables/ArchiveTableInfo.h"
#include "Database/Core/EventSink.h"
#include "Database/Core/TableStickerHandler.h"
#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
// The in-memory register of one master table's archive tables: what the archive read cursor
// walks, what archiving and deletion select from, and which archives the master table's stickers
// lock. Entries are ordered by the begin of their slice, equal begins in insertion order; entries
// without a valid slice are not indexed. Every change of the archive set is announced to the
// event sink (event 8001) once per changed archive source. Nothing is persisted.
//
// Any thread may call any operation; each holds the register's re-entrant lock for its whole run,
// calls into the archive tables and the event sink included. A read cursor's lock is taken before
// it. Results are appended to the caller's containers unless an operation says it empties them.
class TableArchives
{
public:
    using table_ptr_t = std::shared_ptr<NmInterface::ImTable>;
    using names_t = std::list<std::string>;
    using slices_t = std::vector<NmTimeStamp::CmTimeSlice>;
    using names_set_t = std::set<NmCommon::cistring_t>;
    using bank_tables_t = std::multimap<NmTimeStamp::CmTimeStamp, table_ptr_t>;
    using archive_sources_t = std::list<std::pair<std::string, std::string>>;
    using bank_sizes_t = std::map<NmCommon::cistring_t, std::pair<uint64_t, uint64_t>>;
    using infos_t = std::list<SmArchiveTableInfo>;

    static constexpr uint32_t ChangedEventId = 8001;

    explicit TableArchives(ImEventSink& eventSink);
    virtual ~TableArchives() = default;
    TableArchives(const TableArchives&) = delete;
    TableArchives& operator=(const TableArchives&) = delete;

    // Registering and removing. `archiveSource` is the master table's name; it is announced.
    void AddArchive(const std::string& archiveSource, const SmArchiveTable& entry, bool announce);
    // Builds the entry from the table before the lock is taken.
    void AddArchiveTable(const std::string& archiveSource, const table_ptr_t& table);
    void ReplaceArchive(const std::string& archiveSource, const std::string& archiveName, const table_ptr_t& table);
    // Every entry of the name (without case); nothing is announced when there was none.
    void RemoveArchive(const std::string& archiveSource, const std::string& archiveName, bool announce);
    void RemoveArchivesOfBank(uint64_t bank);
    // Forgets the archives; the stickers and the changes not yet announced stay.
    void Clear();

    // Stickers. The sticker handler's errors pass unchanged and leave the register as it was.
    void CreateSticker(const SmSticker& sticker);
    void UpdateSticker(const SmSticker& sticker);
    void DeleteSticker(const std::string& id);
    void SetStickers(const std::vector<SmSticker>& stickers);
    // The bytes of the archives the sticker overlaps.
    uint64_t GetStickerSize(const std::string& id);
    bool IsCoveredBySticker(const NmTimeStamp::CmTimeSlice& slice);

    size_t GetNumberOfArchives();
    bool HasArchives();
    // Also true for archives that could not be read, and for stickers alone.
    bool HasArchivesOrStickers();
    bool HasArchivesInBank(uint64_t bank);
    bool HasLockedArchiveInBank(uint64_t bank);
    uint64_t GetLockedSizeInBank(uint64_t bank);
    NmTimeStamp::CmTimeStamp GetEarliestArchiveTime(const NmTimeStamp::CmTimeStamp& defaultTime);
    // The maximum time stamp when the bank holds no archive.
    virtual NmTimeStamp::CmTimeStamp GetEarliestArchiveTimeInBank(uint64_t bank);
    // In time order, then the archives that could not be read.
    void GetArchiveNames(names_t& names);
    void GetArchiveNamesOverlapping(const NmTimeStamp::CmTimeSlice& slice, names_t& names);
    names_set_t GetPendingArchiveNames();
    void GetArchiveTimeSlices(bool fromTables, slices_t& slices);
    void GetTimeRangesOfColumn(const NmCommon::cistring_t& column, slices_t& ranges);
    void GetTimeRangesOfColumnExt(const NmCommon::cistring_t& column, slices_t& outer, slices_t& inner);
    // The last archive before the query, the overlapping ones and the first one after them.
    void GetArchiveTimeSlicesAround(const NmTimeStamp::CmTimeSlice& query, bool fromTables, slices_t& slices);
    void GetTimeRangesOfColumnInTimeRange(const NmCommon::cistring_t& column, const NmTimeStamp::CmTimeSlice& query,
                                          slices_t& ranges);

    // Per bank. The lists are emptied first; a null table fails with integrity code 1 and leaves
    // them as they were. Without a filter every archive is accepted.
    void GetArchivesOfTableInBank(archive_sources_t& archives, const table_ptr_t& table, bool inBank,
                                  CmArchiveFilter* filter);
    // Bytes and locked bytes by bank folder; the live table counts with nothing locked.
    void GetBankInfo(bank_sizes_t& banks, const table_ptr_t& liveTable);
    // The oldest accepted archives of the bank until their bytes reach the size limit, then every
    // further accepted one beginning before the time limit. Nothing without a filter.
    void SelectArchivesOfBank(uint64_t bank, uint64_t sizeLimit, const NmTimeStamp::CmTimeStamp& timeLimit,
                              bank_tables_t& selected, CmArchiveFilter* filter);
    // The same walk over the selections of several master tables merged; takes no lock.
    static void SelectArchivesToRemove(const bank_tables_t& merged, uint64_t sizeLimit,
                                       const NmTimeStamp::CmTimeStamp& timeLimit, infos_t& selected,
                                       CmArchiveFilter* filter);
    void GetArchivesOfBankOlderThan(uint64_t bank, infos_t& archives, const NmTimeStamp::CmTimeSpan& age);

    // What the archive read cursor browses with. Each answers an archive table name, empty when
    // none qualifies; the leading name is the master table's and only the nearest-archive search
    // uses it, as the live table's name.
    std::string GetNextArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool continuity,
                                       const NmTimeStamp::CmTimeStamp& time);
    std::string GetPreviousArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column, bool continuity,
                                           const NmTimeStamp::CmTimeStamp& time);
    // The run of records carrying `metaData` that holds `time`, joined across archives and into the
    // live table; invalid when there is none.
    NmTimeStamp::CmTimeSlice GetSequenceTimeSlice(const std::string& name, const NmCommon::cistring_t& column,
                                                  const NmTimeStamp::CmTimeStamp& time, uint64_t metaData,
                                                  const NmTimeStamp::CmTimeSlice& liveSlice, uint64_t liveMetaData);
    std::string GetFirstArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column);
    std::string GetLastArchiveOfColumn(const std::string& name, const NmCommon::cistring_t& column);
    std::string GetNearestArchiveOfColumn(const std::string& defaultName, const NmCommon::cistring_t& column,
                                          const NmTimeStamp::CmTimeStamp& time,
                                          const NmTimeStamp::CmTimeSlice& defaultSlice);
    std::string GetArchiveOfColumnAtOrBefore(const std::string& name, const NmCommon::cistring_t& column,
                                             const NmTimeStamp::CmTimeStamp& time);
    std::string GetArchiveOfColumnAtOrAfter(const std::string& name, const NmCommon::cistring_t& column,
                                            const NmTimeStamp::CmTimeStamp& time);
    // Whether the archives holding the column hold it one after the other, each ending at or
    // before the next begins, and all before `liveFirst` (the live table's first record of the
    // column, invalid when there is none) begins: the order in which the browsing above reaches
    // every record. Archives moved in from elsewhere, or a clock set back, break it.
    bool IsColumnInTimeOrder(const NmCommon::cistring_t& column, const NmTimeStamp::CmTimeSlice& liveFirst);
    // Grows whenever the archive index changes, so that an answer of the browsing above can be
    // kept while it stays; readable without the lock.
    uint64_t GetIndexChangeCount() const;
    // The archives holding the column, in time order, with their first and last records of it.
    void GetArchiveRangesOfColumn(const NmCommon::cistring_t& column, std::vector<SmArchiveColumnRange>& ranges);

private:
    using archives_t = std::multimap<NmTimeStamp::CmTimeStamp, SmArchiveTable>;

    // One archive holding a column, with that column's first and last records.
    struct SmColumnEntry
    {
        const SmArchiveTable* m_entry;
        const SmArchiveColumnInfo* m_info;
    };
    using column_entries_t = std::vector<SmColumnEntry>;

    // Under m_lock, after every change of m_archives.
    void IndexChanged();
    // Under m_lock: the archives holding the column, in time order; kept until the index changes.
    const column_entries_t& ColumnEntries(const NmCommon::cistring_t& column);
    void ApplyStickerLocks(const slices_t& merged);
    void AnnounceChanges();
    NmTimeStamp::CmTimeSlice SliceOf(const SmArchiveTable& entry, bool fromTables) const;

    NmThread::CmCriticalSection m_lock;
    ImEventSink& m_eventSink;
    TableStickerHandler m_stickers;
    archives_t m_archives;
    slices_t m_lockedSlices;
    names_set_t m_pendingNames;
    std::map<uint64_t, bank_tables_t> m_banks;
    names_set_t m_changedNames;
    // Archives whose tables could not be read: in no index, yet still the master table's.
    std::list<SmArchiveTable> m_unreadable;
    // Per column, whether the archives hold it in time order and the newest one's last record
    // end (none without such archives); worked out when asked and forgotten whenever the index changes.
    std::map<NmCommon::cistring_t, std::pair<bool, std::optional<NmTimeStamp::CmTimeStamp>>> m_columnOrders;
    std::atomic<uint64_t> m_indexChanges{0};
    // Per column, the archives holding it: what the browsing walks, worked out when asked.
    std::map<NmCommon::cistring_t, column_entries_t> m_columnEntries;
};
} // namespace NmDatabase
