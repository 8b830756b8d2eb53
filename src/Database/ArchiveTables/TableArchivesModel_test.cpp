#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableArchivesTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

// TableArchives against a brute-force reference: the reference keeps its entries in a plain
// vector in insertion order and answers every query by sorting and scanning all of them.
namespace NmDatabase::NmTableArchivesTest
{
namespace
{
using NmCommon::cistring_t;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;
using slices_t = TableArchives::slices_t;
using table_t = std::shared_ptr<CmScriptedTable>;

constexpr int64_t Now = 2500;

struct SmColumn
{
    CmTimeSlice first;
    uint64_t firstMetaData;
    CmTimeSlice last;
    uint64_t lastMetaData;
};

struct SmEntry
{
    table_t table;
    std::string name;
    CmTimeSlice slice;
    std::map<cistring_t, SmColumn> columns;
    bool pending = false;
    uint64_t order = 0;

    const SmColumn* Column(const cistring_t& column) const
    {
        const auto found = columns.find(column);
        return found == columns.end() ? nullptr : &found->second;
    }
};

bool SameText(const std::string& a, const std::string& b)
{
    return cistring_t(a) == cistring_t(b);
}

SmEntry EntryOf(const table_t& table, bool stored)
{
    SmEntry entry;
    entry.table = table;
    entry.name = table->name;
    entry.pending = !stored && table->keptOpen;
    entry.slice = CmTimeSlice(CmTimeStamp::FromTicks(UINT64_MAX), CmTimeStamp::FromTicks(0));
    for (const SmScriptedColumn& column : stored ? table->storedColumns : table->columns)
    {
        if (!column.hasRecords || !column.first.IsValid() || !column.last.IsValid())
            continue;
        entry.columns[column.name] = {column.first, column.firstMetaData, column.last, column.lastMetaData};
        if (column.first.GetBegin() < entry.slice.GetBegin())
            entry.slice.SetBegin(column.first.GetBegin());
        if (column.last.GetEnd() > entry.slice.GetEnd())
            entry.slice.SetEnd(column.last.GetEnd());
    }
    return entry;
}

class CmReference
{
public:
    std::vector<std::string> announced;

    void Add(const std::string& source, SmEntry entry, bool announce)
    {
        if (entry.slice.IsValid())
        {
            entry.order = m_next++;
            m_entries.push_back(entry);
        }
        if (entry.pending)
            m_pending.insert(entry.name);
        m_changed.insert(source);
        if (announce)
            Announce();
    }
    void Remove(const std::string& source, const std::string& name, bool announce)
    {
        const size_t before = m_entries.size();
        std::erase_if(m_entries, [&name](const SmEntry& entry) { return SameText(entry.name, name); });
        const bool pending = m_pending.erase(name) > 0;
        const bool removed = m_entries.size() != before || pending;
        if (!removed)
            return;
        m_changed.insert(source);
        if (announce)
            Announce();
    }
    void RemoveBank(uint64_t bank)
    {
        // In time order: the first spelling of a changed name is the one announced.
        for (const SmEntry* entry : Ordered())
            if (entry->table->BankIdentity() == bank)
            {
                m_changed.insert(entry->table->archiveSource);
                m_pending.erase(entry->name);
            }
        std::erase_if(m_entries, [bank](const SmEntry& entry) { return entry.table->BankIdentity() == bank; });
        Announce();
    }
    void Clear()
    {
        m_entries.clear();
        m_pending.clear();
        m_lockSlices.clear();
    }

    // Sticker changes: false when the sticker handler must refuse them.
    bool CreateSticker(const SmSticker& sticker)
    {
        if (sticker.m_end < sticker.m_begin || FindSticker(sticker.m_id) != m_stickers.end())
            return false;
        m_stickers.push_back(sticker);
        Lock();
        return true;
    }
    bool UpdateSticker(const SmSticker& sticker)
    {
        const auto found = FindSticker(sticker.m_id);
        if (sticker.m_end < sticker.m_begin || found == m_stickers.end())
            return false;
        found->m_begin = sticker.m_begin;
        found->m_end = sticker.m_end;
        Lock();
        return true;
    }
    bool DeleteSticker(const std::string& id)
    {
        const auto found = FindSticker(id);
        if (found == m_stickers.end())
            return false;
        m_stickers.erase(found);
        Lock();
        return true;
    }
    bool SetStickers(const std::vector<SmSticker>& stickers)
    {
        for (size_t i = 0; i < stickers.size(); ++i)
        {
            if (stickers[i].m_end < stickers[i].m_begin)
                return false;
            for (size_t j = 0; j < i; ++j)
                if (SameText(stickers[i].m_id, stickers[j].m_id))
                    return false;
        }
        m_stickers = stickers;
        Lock();
        return true;
    }
    bool HasSticker(const std::string& id) { return FindSticker(id) != m_stickers.end(); }

    // What the register's answers must be.
    std::vector<const SmEntry*> Ordered() const
    {
        std::vector<const SmEntry*> ordered;
        for (const SmEntry& entry : m_entries)
            ordered.push_back(&entry);
        std::sort(ordered.begin(), ordered.end(),
                  [](const SmEntry* a, const SmEntry* b)
                  {
                      return a->slice.GetBegin() != b->slice.GetBegin() ? a->slice.GetBegin() < b->slice.GetBegin()
                                                                        : a->order < b->order;
                  });
        return ordered;
    }
    static std::vector<const SmEntry*> OfBank(const std::vector<const SmEntry*>& ordered, uint64_t bank)
    {
        std::vector<const SmEntry*> tables;
        for (const SmEntry* entry : ordered)
            if (entry->table->BankIdentity() == bank)
                tables.push_back(entry);
        return tables;
    }
    const std::vector<SmEntry>& Entries() const { return m_entries; }
    const std::set<cistring_t>& Pending() const { return m_pending; }
    bool ExpectedLock(const SmEntry& entry) const
    {
        return std::any_of(m_lockSlices.begin(), m_lockSlices.end(),
                           [&entry](const CmTimeSlice& slice) { return slice.Overlaps(entry.slice); });
    }
    bool Covered(const CmTimeSlice& slice) const
    {
        return std::any_of(m_stickers.begin(), m_stickers.end(),
                           [&slice](const SmSticker& sticker)
                           { return CmTimeSlice(sticker.m_begin, sticker.m_end).Overlaps(slice); });
    }
    bool HasArchivesOrStickers() const { return !m_entries.empty() || !m_pending.empty() || !m_stickers.empty(); }
    CmTimeSlice StickerSlice(const std::string& id)
    {
        const auto found = FindSticker(id);
        return CmTimeSlice(found->m_begin, found->m_end);
    }

private:
    std::vector<SmSticker>::iterator FindSticker(const std::string& id)
    {
        return std::find_if(m_stickers.begin(), m_stickers.end(),
                            [&id](const SmSticker& sticker) { return SameText(sticker.m_id, id); });
    }
    void Lock()
    {
        m_lockSlices.clear();
        for (const SmSticker& sticker : m_stickers)
            m_lockSlices.emplace_back(sticker.m_begin, sticker.m_end);
    }
    void Announce()
    {
        for (const cistring_t& name : m_changed)
            announced.push_back(name.str());
        m_changed.clear();
    }

    std::vector<SmEntry> m_entries;
    uint64_t m_next = 0;
    std::set<cistring_t> m_pending;
    std::set<cistring_t> m_changed;
    std::vector<SmSticker> m_stickers;
    std::vector<CmTimeSlice> m_lockSlices;
};

// The reference's answers, each from the rules by a scan over the entries in time order.
struct SmAnswers
{
    using ordered_t = std::vector<const SmEntry*>;

    static CmTimeSlice SliceOf(const SmEntry& entry, bool fromTables)
    {
        return fromTables ? entry.table->tableSlice : entry.slice;
    }
    static CmTimeSlice Range(const SmColumn& column)
    {
        return CmTimeSlice(column.first.GetBegin(), column.last.GetEnd());
    }

    static std::string Next(const ordered_t& o, const cistring_t& c, bool continuity, CmTimeStamp t)
    {
        const SmColumn* previous = nullptr;
        for (const SmEntry* e : o)
        {
            const SmColumn* column = e->Column(c);
            if (column == nullptr)
                continue;
            if (column->last.GetBegin() > t &&
                !(continuity && previous != nullptr && column->lastMetaData == previous->lastMetaData &&
                  column->first.GetBegin() == previous->last.GetEnd()))
                return e->name;
            previous = column;
        }
        return "";
    }
    static std::string Previous(const ordered_t& o, const cistring_t& c, bool continuity, CmTimeStamp t)
    {
        const SmColumn* newer = nullptr;
        for (size_t i = o.size(); i-- > 0;)
        {
            const SmColumn* column = o[i]->Column(c);
            if (column == nullptr)
                continue;
            const bool qualifies =
                t > column->first.GetEnd() || (t == column->first.GetEnd() && !column->first.IsEmpty());
            if (qualifies && !(continuity && newer != nullptr && column->firstMetaData == newer->firstMetaData &&
                               column->last.GetEnd() == newer->first.GetBegin()))
                return o[i]->name;
            newer = column;
        }
        return "";
    }
    static CmTimeSlice Sequence(const SmEntry& e, const cistring_t& c, uint64_t m)
    {
        const SmColumn* column = e.Column(c);
        if (column == nullptr)
            return CmTimeSlice();
        if (column->firstMetaData == m)
            return column->lastMetaData == m ? CmTimeSlice(column->first.GetBegin(), column->last.GetEnd())
                                             : column->first;
        return column->lastMetaData == m ? column->last : CmTimeSlice();
    }
    static bool Holds(const CmTimeSlice& s, CmTimeStamp t)
    {
        return s.IsValid() && s.GetBegin() <= t && t < s.GetEnd();
    }
    static CmTimeSlice SequenceSlice(const ordered_t& o, const cistring_t& c, CmTimeStamp t, uint64_t m,
                                     const CmTimeSlice& live, uint64_t liveMetaData)
    {
        const bool inLive = Holds(live, t);
        const long n = static_cast<long>(o.size());
        if (n == 0)
            return inLive && m == liveMetaData ? live : CmTimeSlice();
        long newestFirst = n - 1;
        while (newestFirst > 0 && o[newestFirst - 1]->slice.GetBegin() == o[n - 1]->slice.GetBegin())
            --newestFirst;
        CmTimeSlice result;
        long backward = -1;
        long forward = n;
        if (inLive)
        {
            if (m != liveMetaData)
                return CmTimeSlice();
            result = live;
            backward = newestFirst;
        }
        else
        {
            long i = 0;
            while (i < n && !(o[i]->slice.GetBegin() > t))
                ++i;
            if (i == n)
                i = newestFirst;
            for (;; --i)
            {
                if (i < 0 || !(o[i]->slice.GetEnd() > t))
                    return CmTimeSlice();
                const CmTimeSlice s = Sequence(*o[i], c, m);
                if (Holds(s, t))
                {
                    result = s;
                    backward = i - 1;
                    forward = i + 1;
                    break;
                }
            }
        }
        for (long i = backward; i >= 0; --i)
        {
            const CmTimeSlice s = Sequence(*o[i], c, m);
            if (!s.IsValid() || s.GetEnd() != result.GetBegin())
                break;
            result.SetBegin(s.GetBegin());
        }
        if (inLive)
            return result;
        long i = forward;
        for (; i < n; ++i)
        {
            const CmTimeSlice s = Sequence(*o[i], c, m);
            if (!s.IsValid() || s.GetBegin() != result.GetEnd())
                break;
            result.SetEnd(s.GetEnd());
        }
        if (i == n && live.IsValid() && live.GetBegin() == result.GetEnd() && m == liveMetaData)
            result.SetEnd(live.GetEnd());
        return result;
    }
    static std::string Nearest(const ordered_t& o, const std::string& defaultName, const cistring_t& c, CmTimeStamp t,
                               const CmTimeSlice& defaultSlice)
    {
        std::string name = defaultName;
        CmTimeSlice slice = defaultSlice;
        for (size_t i = o.size(); i-- > 0;)
        {
            const SmColumn* column = o[i]->Column(c);
            if (column == nullptr)
                continue;
            if (t > column->last.GetBegin() && t >= column->last.GetEnd())
                return !slice.IsValid() || (t - column->last.GetEnd()) < (slice.GetBegin() - t) ? o[i]->name : name;
            if (t >= column->first.GetBegin() && (t == column->first.GetEnd() || t < column->last.GetEnd()))
                return o[i]->name;
            name = o[i]->name;
            slice = column->first;
        }
        return SameText(name, defaultName) ? "" : name;
    }
    static void Around(const ordered_t& o, const CmTimeSlice& q, bool fromTables, slices_t& out)
    {
        if (o.empty())
            return;
        if (o.back()->slice.GetBegin() <= q.GetBegin())
        {
            out.push_back(SliceOf(*o.back(), fromTables));
            return;
        }
        bool overlap = false;
        bool kept = false;
        for (const SmEntry* e : o)
        {
            if (!overlap && e->slice.GetEnd() < q.GetBegin())
            {
                if (kept)
                    out.pop_back();
                out.push_back(SliceOf(*e, fromTables));
                kept = true;
            }
            else if (e->slice.Overlaps(q))
            {
                if (!overlap && kept && q.GetBegin() >= e->slice.GetBegin())
                    out.pop_back();
                overlap = true;
                out.push_back(SliceOf(*e, fromTables));
                if (q.GetEnd() <= e->slice.GetEnd())
                    return;
            }
            else if (overlap || q.GetEnd() < e->slice.GetBegin())
            {
                out.push_back(SliceOf(*e, fromTables));
                return;
            }
        }
    }
    static void RangesIn(const ordered_t& o, const cistring_t& c, const CmTimeSlice& q, slices_t& out)
    {
        const auto append = [&](const SmEntry* e)
        {
            if (const SmColumn* column = e->Column(c))
                out.push_back(Range(*column));
        };
        bool overlap = false;
        for (size_t i = 0; i < o.size(); ++i)
        {
            if (!o[i]->slice.Overlaps(q))
            {
                if (overlap)
                    return append(o[i]);
                if (q.GetEnd() < o[i]->slice.GetBegin())
                    return;
                continue;
            }
            if (!overlap && q.GetBegin() < o[i]->slice.GetBegin() && i > 0)
                append(o[i - 1]);
            overlap = true;
            append(o[i]);
            if (q.GetEnd() <= o[i]->slice.GetEnd())
                return;
        }
    }
    static uint64_t StickerSize(const ordered_t& o, const CmTimeSlice& s)
    {
        size_t i = 0;
        while (i < o.size() && !(o[i]->slice.GetBegin() > s.GetBegin()))
            ++i;
        if (i > 0)
            --i;
        uint64_t size = 0;
        for (; i < o.size() && !(o[i]->slice.GetBegin() > s.GetEnd()); ++i)
            if (o[i]->slice.Overlaps(s))
                size += o[i]->table->size;
        return size;
    }
    template <class Take>
    static void Select(const std::vector<std::pair<CmTimeStamp, table_t>>& tables, uint64_t sizeLimit,
                       CmTimeStamp timeLimit, CmArchiveFilter* filter, Take take)
    {
        uint64_t sum = 0;
        for (const auto& [begin, table] : tables)
        {
            if (sum >= sizeLimit && table->beginTime >= timeLimit)
                return;
            if (filter != nullptr && filter->Accept(*table))
            {
                take(begin, table);
                sum += table->size;
            }
        }
    }
};

struct SmUnlocked : CmArchiveFilter
{
    bool Accept(NmInterface::ImTable& table) override { return !table.GetStickerFlag(); }
};
struct SmOddSize : CmArchiveFilter
{
    bool Accept(NmInterface::ImTable& table) override { return table.GetSizeUnlocked() % 2 == 1; }
};

class CmModelRun
{
public:
    explicit CmModelRun(uint64_t seed)
        : m_random(seed)
    {
        m_clock.SetRealTimeNanoseconds(Now * 1'000'000);
    }

    void Step(int step)
    {
        m_step = step;
        Change();
        ASSERT_EQ(m_sink.TakeAnnounced(), m_reference.announced) << Where("announcements");
        m_reference.announced.clear();
        Query();
    }
    void CheckNoLockOnUnindexed()
    {
        for (const table_t& table : m_unindexed)
            EXPECT_EQ(table->stickerFlagSets, 0) << table->name;
    }

private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }
    std::string Where(const std::string& what) const { return "step " + std::to_string(m_step) + ": " + what; }

    std::string Mixed(std::string text)
    {
        for (char& c : text)
            if (Chance(30))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    // A time near the archives' edges more often than not, where the comparisons decide.
    int64_t Time()
    {
        const auto& entries = m_reference.Entries();
        if (entries.empty() || Chance(30))
            return Uniform(-50, 2400);
        const SmEntry& entry = entries[static_cast<size_t>(Uniform(0, static_cast<int>(entries.size()) - 1))];
        std::vector<int64_t> edges{entry.slice.GetBegin().GetMilliseconds(), entry.slice.GetEnd().GetMilliseconds()};
        for (const auto& [name, column] : entry.columns)
            for (const CmTimeSlice* s : {&column.first, &column.last})
            {
                edges.push_back(s->GetBegin().GetMilliseconds());
                edges.push_back(s->GetEnd().GetMilliseconds());
            }
        return edges[static_cast<size_t>(Uniform(0, static_cast<int>(edges.size()) - 1))] + Uniform(-1, 1);
    }
    CmTimeSlice RandomSlice()
    {
        if (Chance(5))
            return CmTimeSlice();
        const int64_t begin = Time();
        return Slice(begin, begin + (Chance(20) ? 0 : Uniform(1, 400)));
    }
    std::string Source() { return m_sources[static_cast<size_t>(Uniform(0, 2))]; }
    std::string ExistingOrOtherName()
    {
        const auto& entries = m_reference.Entries();
        if (entries.empty() || Chance(15))
            return Mixed("arch" + std::to_string(Uniform(0, 11)));
        return Mixed(entries[static_cast<size_t>(Uniform(0, static_cast<int>(entries.size()) - 1))].name);
    }
    cistring_t Column() { return m_columns[static_cast<size_t>(Uniform(0, 3))]; }

    std::vector<SmScriptedColumn> Columns(int64_t begin, int64_t end)
    {
        std::vector<SmScriptedColumn> columns;
        for (const char* name : {"video", "audio", "meta"})
        {
            if (Chance(35))
                continue;
            const int64_t b = begin + (Chance(70) ? 0 : 10);
            const int64_t e = std::max(b, end - (Chance(70) ? 0 : 10));
            const int64_t firstLength = Uniform(0, 2) * 5;
            const int64_t lastLength = Uniform(0, 2) * 5;
            SmScriptedColumn column{name, Slice(b, std::min(e, b + firstLength)), static_cast<uint64_t>(Uniform(1, 2)),
                                    Slice(std::max(b, e - lastLength), e), static_cast<uint64_t>(Uniform(1, 2))};
            if (Chance(8))
                column.hasRecords = false;
            if (Chance(4))
                column.first = CmTimeSlice();
            if (Chance(4))
                column.last = CmTimeSlice();
            columns.push_back(column);
        }
        return columns;
    }
    table_t NewTable()
    {
        auto table = std::make_shared<CmScriptedTable>();
        const auto& entries = m_reference.Entries();
        int64_t begin = Uniform(0, 200) * 10;
        if (!entries.empty() && Chance(50))
        {
            const SmEntry& other = entries[static_cast<size_t>(Uniform(0, static_cast<int>(entries.size()) - 1))];
            begin = Chance(50) ? other.slice.GetBegin().GetMilliseconds() : other.slice.GetEnd().GetMilliseconds();
        }
        const int64_t end = begin + Uniform(1, 30) * 10;
        table->name = Mixed("arch" + std::to_string(Uniform(0, 11)));
        table->columns = Columns(begin, end);
        table->storedColumns = Chance(70) ? table->columns : Columns(begin, end);
        table->bank = static_cast<uint64_t>(Uniform(0, 9) == 0 ? 0 : Uniform(1, 3));
        table->bankFolder = table->bank == 3 ? "" : "/banks/" + std::to_string(table->bank);
        table->size = static_cast<uint64_t>(Uniform(1, 100));
        table->beginTime = Ms(begin + (Chance(20) ? Uniform(-20, 20) : 0));
        table->tableSlice = Slice(begin + Uniform(0, 5), end - Uniform(0, 5));
        table->archiveSource = Source();
        table->keptOpen = Chance(20);
        return table;
    }
    void Keep(const SmEntry& entry)
    {
        if (!entry.slice.IsValid())
            m_unindexed.push_back(entry.table);
    }
    SmSticker RandomSticker()
    {
        const int64_t begin = Uniform(-50, 2300);
        return {Mixed("s" + std::to_string(Uniform(0, 4))), Ms(begin), Ms(begin + Uniform(Chance(5) ? -10 : 0, 300))};
    }
    template <class Call> void Sticker(const char* what, bool accepted, Call call)
    {
        bool refused = false;
        try
        {
            call();
        }
        catch (const NmError::CmError&)
        {
            refused = true;
        }
        ASSERT_EQ(refused, !accepted) << Where(what);
    }

    void Change()
    {
        const int choice = Uniform(1, 100);
        if (choice <= 30)
        {
            const table_t table = NewTable();
            const std::string source = Source();
            const SmEntry entry = EntryOf(table, false);
            Keep(entry);
            m_archives.AddArchiveTable(source, table);
            m_reference.Add(source, entry, true);
        }
        else if (choice <= 38)
        {
            const table_t table = NewTable();
            const std::string source = Source();
            const bool announce = Chance(50);
            const SmEntry entry = EntryOf(table, true);
            Keep(entry);
            m_archives.AddArchive(source, SmArchiveTable::FromStoredInformation(table), announce);
            m_reference.Add(source, entry, announce);
        }
        else if (choice <= 58)
        {
            const std::string source = Source();
            const std::string name = ExistingOrOtherName();
            const bool announce = Chance(70);
            m_archives.RemoveArchive(source, name, announce);
            m_reference.Remove(source, name, announce);
        }
        else if (choice <= 63)
        {
            const std::string source = Source();
            const std::string name = ExistingOrOtherName();
            const table_t table = NewTable();
            const SmEntry entry = EntryOf(table, false);
            Keep(entry);
            m_archives.ReplaceArchive(source, name, table);
            m_reference.Remove(source, name, false);
            m_reference.Add(source, entry, true);
        }
        else if (choice <= 66)
        {
            const uint64_t bank = BankIdentity(Uniform(0, 3));
            m_archives.RemoveArchivesOfBank(bank);
            m_reference.RemoveBank(bank);
        }
        else if (choice <= 74)
        {
            const SmSticker sticker = RandomSticker();
            Sticker("create", m_reference.CreateSticker(sticker), [&] { m_archives.CreateSticker(sticker); });
        }
        else if (choice <= 82)
        {
            const SmSticker sticker = RandomSticker();
            Sticker("update", m_reference.UpdateSticker(sticker), [&] { m_archives.UpdateSticker(sticker); });
        }
        else if (choice <= 90)
        {
            const std::string id = Mixed("s" + std::to_string(Uniform(0, 4)));
            Sticker("delete", m_reference.DeleteSticker(id), [&] { m_archives.DeleteSticker(id); });
        }
        else if (choice <= 99)
        {
            std::vector<SmSticker> stickers;
            for (int i = Uniform(0, 3); i > 0; --i)
                stickers.push_back(RandomSticker());
            Sticker("set", m_reference.SetStickers(stickers), [&] { m_archives.SetStickers(stickers); });
        }
        else
        {
            m_archives.Clear();
            m_reference.Clear();
        }
    }

    static uint64_t BankIdentity(int bank)
    {
        static const std::vector<uint64_t> identities = []
        {
            std::vector<uint64_t> all;
            for (uint64_t b = 0; b < 4; ++b)
            {
                CmScriptedTable table;
                table.bank = b;
                all.push_back(table.BankIdentity());
            }
            return all;
        }();
        return identities[static_cast<size_t>(bank)];
    }
    CmArchiveFilter* Filter()
    {
        const int choice = Uniform(0, 2);
        return choice == 0 ? nullptr : choice == 1 ? static_cast<CmArchiveFilter*>(&m_unlocked) : &m_odd;
    }

    void Query()
    {
        const auto o = m_reference.Ordered();
        for (const SmEntry& entry : m_reference.Entries())
            ASSERT_EQ(entry.table->stickerFlag.load(), m_reference.ExpectedLock(entry))
                << Where("lock of " + entry.name);

        for (int round = 0; round < 3; ++round)
        {
            const cistring_t c = Column();
            const CmTimeStamp t = Ms(Time());
            const bool continuity = Chance(50);
            ASSERT_EQ(m_archives.GetNextArchiveOfColumn("x", c, continuity, t), SmAnswers::Next(o, c, continuity, t))
                << Where("next");
            ASSERT_EQ(m_archives.GetPreviousArchiveOfColumn("x", c, continuity, t),
                      SmAnswers::Previous(o, c, continuity, t))
                << Where("previous");
            const uint64_t m = static_cast<uint64_t>(Uniform(1, 2));
            const CmTimeSlice live = RandomSlice();
            const uint64_t liveMetaData = static_cast<uint64_t>(Uniform(1, 2));
            ASSERT_EQ(m_archives.GetSequenceTimeSlice("x", c, t, m, live, liveMetaData),
                      SmAnswers::SequenceSlice(o, c, t, m, live, liveMetaData))
                << Where("sequence at " + std::to_string(t.GetMilliseconds()));
            const std::string defaultName = Chance(70) ? "live" : ExistingOrOtherName();
            const CmTimeSlice defaultSlice = RandomSlice();
            ASSERT_EQ(m_archives.GetNearestArchiveOfColumn(defaultName, c, t, defaultSlice),
                      SmAnswers::Nearest(o, defaultName, c, t, defaultSlice))
                << Where("nearest");
            std::string first, last, before, after;
            for (const SmEntry* e : o)
                if (const SmColumn* column = e->Column(c))
                {
                    if (first.empty())
                        first = e->name;
                    last = e->name;
                    if (column->first.GetBegin() <= t)
                        before = e->name;
                    if (after.empty() && (t < column->last.GetEnd() || t <= column->last.GetBegin()))
                        after = e->name;
                }
            ASSERT_EQ(m_archives.GetFirstArchiveOfColumn("x", c), first) << Where("first");
            ASSERT_EQ(m_archives.GetLastArchiveOfColumn("x", c), last) << Where("last");
            ASSERT_EQ(m_archives.GetArchiveOfColumnAtOrBefore("x", c, t), before) << Where("at or before");
            ASSERT_EQ(m_archives.GetArchiveOfColumnAtOrAfter("x", c, t), after) << Where("at or after");

            const CmTimeSlice q = RandomSlice();
            const bool fromTables = Chance(50);
            slices_t actual, expected;
            m_archives.GetArchiveTimeSlicesAround(q, fromTables, actual);
            SmAnswers::Around(o, q, fromTables, expected);
            ASSERT_EQ(actual, expected) << Where("around " + q.GetAsString());
            actual.clear();
            expected.clear();
            m_archives.GetTimeRangesOfColumnInTimeRange(c, q, actual);
            SmAnswers::RangesIn(o, c, q, expected);
            ASSERT_EQ(actual, expected) << Where("ranges in " + q.GetAsString());
            TableArchives::names_t names, expectedNames;
            m_archives.GetArchiveNamesOverlapping(q, names);
            for (const SmEntry* e : o)
                if (!(e->slice.GetBegin() > q.GetEnd()) && q.GetBegin() <= e->slice.GetEnd())
                    expectedNames.push_back(e->name);
            ASSERT_EQ(names, expectedNames) << Where("overlapping");
            ASSERT_EQ(m_archives.IsCoveredBySticker(q), m_reference.Covered(q)) << Where("covered");
        }
        QueryLists(o);
        QueryBanks(o);
    }

    void QueryLists(const std::vector<const SmEntry*>& o)
    {
        const cistring_t c = Column();
        TableArchives::names_t names, expectedNames;
        m_archives.GetArchiveNames(names);
        slices_t stored, fromTables, ranges, outer, inner, expectedStored, expectedFromTables, expectedRanges,
            expectedInner;
        m_archives.GetArchiveTimeSlices(false, stored);
        m_archives.GetArchiveTimeSlices(true, fromTables);
        m_archives.GetTimeRangesOfColumn(c, ranges);
        m_archives.GetTimeRangesOfColumnExt(c, outer, inner);
        for (const SmEntry* e : o)
        {
            expectedNames.push_back(e->name);
            expectedStored.push_back(e->slice);
            expectedFromTables.push_back(e->table->tableSlice);
            if (const SmColumn* column = e->Column(c))
            {
                expectedRanges.push_back(SmAnswers::Range(*column));
                expectedInner.emplace_back(column->first.GetEnd(), column->last.GetBegin());
            }
        }
        ASSERT_EQ(names, expectedNames) << Where("names");
        ASSERT_EQ(stored, expectedStored) << Where("slices");
        ASSERT_EQ(fromTables, expectedFromTables) << Where("table slices");
        ASSERT_EQ(ranges, expectedRanges) << Where("ranges");
        ASSERT_EQ(outer, expectedRanges) << Where("outer ranges");
        ASSERT_EQ(inner, expectedInner) << Where("inner ranges");
        ASSERT_EQ(m_archives.GetPendingArchiveNames(), m_reference.Pending()) << Where("pending");
        ASSERT_EQ(m_archives.GetNumberOfArchives(), o.size()) << Where("count");
        ASSERT_EQ(m_archives.HasArchives(), !o.empty()) << Where("has archives");
        ASSERT_EQ(m_archives.HasArchivesOrStickers(), m_reference.HasArchivesOrStickers()) << Where("or stickers");
        const CmTimeStamp defaultTime = Ms(Uniform(0, 100));
        ASSERT_EQ(m_archives.GetEarliestArchiveTime(defaultTime), o.empty() ? defaultTime : o[0]->slice.GetBegin())
            << Where("earliest");
        for (int i = 0; i < 5; ++i)
        {
            const std::string id = "s" + std::to_string(i);
            if (!m_reference.HasSticker(id))
            {
                EXPECT_THROW(m_archives.GetStickerSize(id), NmError::CmError) << Where(id);
                continue;
            }
            ASSERT_EQ(m_archives.GetStickerSize(id), SmAnswers::StickerSize(o, m_reference.StickerSlice(id)))
                << Where("size of " + id);
        }
    }

    void QueryBanks(const std::vector<const SmEntry*>& o)
    {
        for (int b = 0; b < 4; ++b)
        {
            const uint64_t bank = BankIdentity(b);
            const auto tables = CmReference::OfBank(o, bank);
            bool locked = false;
            uint64_t lockedSize = 0;
            for (const SmEntry* e : tables)
                if (e->table->stickerFlag)
                {
                    locked = true;
                    lockedSize += e->table->size;
                }
            ASSERT_EQ(m_archives.HasArchivesInBank(bank), !tables.empty()) << Where("in bank");
            ASSERT_EQ(m_archives.HasLockedArchiveInBank(bank), locked) << Where("locked in bank");
            ASSERT_EQ(m_archives.GetLockedSizeInBank(bank), lockedSize) << Where("locked size");
            CmTimeStamp earliest = CmTimeStamp::FromTicks(UINT64_MAX);
            if (!tables.empty() && tables[0]->table->beginTime < earliest)
                earliest = tables[0]->table->beginTime;
            ASSERT_EQ(m_archives.GetEarliestArchiveTimeInBank(bank), earliest) << Where("earliest in bank");

            const int64_t age = Uniform(-100, 2700);
            TableArchives::infos_t old;
            m_archives.GetArchivesOfBankOlderThan(bank, old, NmTimeStamp::CmTimeSpan::FromTicks(age * 10'000));
            std::vector<std::string> oldNames, expectedOld;
            for (const SmArchiveTableInfo& info : old)
                oldNames.push_back(info.m_name + "/" + info.m_archiveSource + "/" +
                                   std::to_string(info.m_begin.GetMilliseconds()) + "/" + std::to_string(info.m_size));
            for (const SmEntry* e : tables)
            {
                if (!(e->slice.GetBegin() < Ms(Now - age)))
                    break;
                expectedOld.push_back(e->name + "/" + e->table->archiveSource + "/" +
                                      std::to_string(e->table->beginTime.GetMilliseconds()) + "/" +
                                      std::to_string(e->table->size));
            }
            ASSERT_EQ(oldNames, expectedOld) << Where("older than");
        }

        // Deletion selections over one bank, then over two banks merged.
        TableArchives::bank_tables_t merged;
        std::vector<std::pair<CmTimeStamp, table_t>> expectedMerged;
        for (int round = 0; round < 2; ++round)
        {
            const uint64_t bank = BankIdentity(Uniform(0, 3));
            const uint64_t sizeLimit = static_cast<uint64_t>(Uniform(0, 300));
            const CmTimeStamp timeLimit = Ms(Time());
            CmArchiveFilter* filter = Filter();
            TableArchives::bank_tables_t selected;
            m_archives.SelectArchivesOfBank(bank, sizeLimit, timeLimit, selected, filter);
            std::vector<std::pair<CmTimeStamp, table_t>> bankTables, expected;
            for (const SmEntry* e : CmReference::OfBank(o, bank))
                bankTables.emplace_back(e->slice.GetBegin(), e->table);
            SmAnswers::Select(bankTables, sizeLimit, timeLimit, filter,
                              [&](CmTimeStamp begin, const table_t& table) { expected.emplace_back(begin, table); });
            std::vector<std::pair<CmTimeStamp, NmInterface::ImTable*>> got, want;
            for (const auto& [begin, table] : selected)
                got.emplace_back(begin, table.get());
            for (const auto& [begin, table] : expected)
                want.emplace_back(begin, table.get());
            ASSERT_EQ(got, want) << Where("select of bank");
            for (const auto& item : selected)
                merged.insert(item);
            for (const auto& item : expected)
                expectedMerged.push_back(item);
        }
        std::stable_sort(expectedMerged.begin(), expectedMerged.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const uint64_t sizeLimit = static_cast<uint64_t>(Uniform(0, 300));
        const CmTimeStamp timeLimit = Ms(Time());
        CmArchiveFilter* filter = Filter();
        TableArchives::infos_t infos;
        TableArchives::SelectArchivesToRemove(merged, sizeLimit, timeLimit, infos, filter);
        std::vector<NmInterface::ImTable*> removeNames, expectedRemove;
        for (const SmArchiveTableInfo& info : infos)
            removeNames.push_back(FindTable(merged, info));
        SmAnswers::Select(expectedMerged, sizeLimit, timeLimit, filter,
                          [&](CmTimeStamp, const table_t& table) { expectedRemove.push_back(table.get()); });
        ASSERT_EQ(removeNames, expectedRemove) << Where("select to remove");

        // Archives of a table in its bank or in the others, and the bank sizes.
        auto live = NewTable();
        const bool inBank = Chance(50);
        CmArchiveFilter* byBankFilter = Filter();
        TableArchives::archive_sources_t sources{{"stale", "entry"}};
        m_archives.GetArchivesOfTableInBank(sources, live, inBank, byBankFilter);
        TableArchives::archive_sources_t expectedSources;
        for (const SmEntry* e : o)
            if ((e->table->BankIdentity() == live->BankIdentity()) == inBank &&
                (byBankFilter == nullptr || byBankFilter->Accept(*e->table)))
                expectedSources.emplace_back(e->name, e->table->archiveSource);
        ASSERT_EQ(sources, expectedSources) << Where("archives of table in bank");

        TableArchives::bank_sizes_t banks;
        m_archives.GetBankInfo(banks, live);
        TableArchives::bank_sizes_t expectedBanks{{live->bankFolder, {live->size, 0}}};
        for (const SmEntry* e : o)
            if (!e->table->bankFolder.empty())
            {
                auto& sizes = expectedBanks[e->table->bankFolder];
                sizes.first += e->table->size;
                sizes.second += e->table->stickerFlag ? e->table->size : 0;
            }
        ASSERT_EQ(banks, expectedBanks) << Where("bank info");
    }

    // The selected table an info was made of: names repeat, so by every field.
    static NmInterface::ImTable* FindTable(const TableArchives::bank_tables_t& tables, const SmArchiveTableInfo& info)
    {
        for (const auto& [begin, table] : tables)
            if (table->GetName() == info.m_name && table->GetArchiveSource() == info.m_archiveSource &&
                table->GetBeginTime() == info.m_begin && table->GetSizeUnlocked() == info.m_size)
                return table.get();
        return nullptr;
    }

    NmPlatform::CmSimulatedClock m_clock;
    std::mt19937_64 m_random;
    CmArchivesSink m_sink;
    TableArchives m_archives{m_sink};
    CmReference m_reference;
    SmUnlocked m_unlocked;
    SmOddSize m_odd;
    std::vector<table_t> m_unindexed;
    const std::vector<std::string> m_sources{"Cam", "cam", "Other"};
    const std::vector<cistring_t> m_columns{"video", "AUDIO", "meta", "none"};
    int m_step = 0;
};

TEST(TableArchivesModelTest, AgreesWithABruteForceReference)
{
    constexpr uint64_t Seed = 20'261'227;
    constexpr int Steps = 20'000;
    SCOPED_TRACE("seed " + std::to_string(Seed));
    CmModelRun run(Seed);
    for (int step = 0; step < Steps; ++step)
    {
        run.Step(step);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    run.CheckNoLockOnUnindexed();
}
} // namespace
} // namespace NmDatabase::NmTableArchivesTest
