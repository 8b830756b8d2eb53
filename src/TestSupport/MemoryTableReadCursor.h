#pragma once

#include "Database/Core/Records/Record.h"
#include "Database/Core/TableReadCursor.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NmTestSupport
{
// One media record of a memory table: its slice and the slices of its sub-records (none for a
// record without sub-records).
struct SmMemoryMedia
{
    NmTimeStamp::CmTimeSlice m_slice;
    std::vector<NmTimeStamp::CmTimeSlice> m_subRecords;
};

// A table of sequence and media records, each column in time order without overlaps.
struct SmMemoryTable
{
    std::vector<NmTimeStamp::CmTimeSlice> m_sequences;
    std::vector<SmMemoryMedia> m_media;
};

// A table read cursor over a memory table, every seek found by scanning, so it can stand for a
// server's cursor where only the answers matter. Columns: "Media" (type 1), "Sequence" (type 3)
// and an empty "Events" (type 2). It counts the moves it is asked for.
class CmMemoryTableReadCursor : public NmDatabase::NmInterface::ImTableReadCursor
{
public:
    static constexpr uint32_t MediaColumn = 0;
    static constexpr uint32_t SequenceColumn = 1;
    static constexpr uint32_t EventsColumn = 2;

    explicit CmMemoryTableReadCursor(SmMemoryTable table)
        : m_table(std::move(table))
    {
    }
    CmMemoryTableReadCursor(const CmMemoryTableReadCursor&) = delete;
    CmMemoryTableReadCursor& operator=(const CmMemoryTableReadCursor&) = delete;
    virtual ~CmMemoryTableReadCursor() = default;

    // The index that `mode` finds in `slices` for `time`, or none, as the server's column cursor
    // finds it: it lands on the record whose span holds the time (the later of two touching ones)
    // or, between records, on the nearer one, then steps by the mode.
    static std::optional<size_t> Find(const std::vector<NmTimeStamp::CmTimeSlice>& slices,
                                      const NmTimeStamp::CmTimeStamp& time, uint32_t mode)
    {
        if (slices.empty())
            return std::nullopt;
        size_t at = 0;
        if (!(time < slices[0].GetBegin()))
        {
            // The last record beginning at or before the time.
            const auto later = std::upper_bound(slices.begin(), slices.end(), time,
                                                [](const NmTimeStamp::CmTimeStamp& t, const NmTimeStamp::CmTimeSlice& s)
                                                { return t < s.GetBegin(); });
            const size_t last = static_cast<size_t>(later - slices.begin()) - 1;
            // Past that record's end the nearer of it and the next; a tie keeps it.
            const bool nextNearer = last + 1 < slices.size() && !(time < slices[last].GetEnd()) &&
                                    slices[last + 1].GetBegin() - time < time - slices[last].GetEnd();
            at = nextNearer ? last + 1 : last;
        }
        const NmTimeStamp::CmTimeSlice& slice = slices[at];
        const auto previous = [&]() { return at > 0 ? std::optional<size_t>(at - 1) : std::nullopt; };
        const auto next = [&]() { return at + 1 < slices.size() ? std::optional<size_t>(at + 1) : std::nullopt; };
        switch (mode)
        {
        case 1: return time == slice.GetBegin() || time < slice.GetEnd() ? previous() : at;
        case 2: return time < slice.GetBegin() ? previous() : at;
        case 3: return !(time < slice.GetBegin()) ? next() : at;
        case 4: return !(time == slice.GetBegin()) && !(time < slice.GetEnd()) ? next() : at;
        default: return at;
        }
    }

    NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override { return m_time; }

    uint32_t GetColumnId(const NmCommon::cistring_t& columnName) override
    {
        if (columnName == "Media")
            return MediaColumn;
        if (columnName == "Sequence")
            return SequenceColumn;
        if (columnName == "Events")
            return EventsColumn;
        throw NmError::CmError(QM_LOCATION, "No column " + std::string(columnName.c_str()));
    }

    bool MoveFirst(uint32_t columnId) override { return Land(columnId, Slices(columnId).empty() ? npos : 0); }
    bool MoveLast(uint32_t columnId) override { return Land(columnId, Slices(columnId).size() - 1); }

    bool MovePrevious(uint32_t columnId) override
    {
        const std::optional<size_t> at = Position(columnId);
        if (!at)
            return MoveTo(columnId, m_time, 1);
        return Land(columnId, *at > 0 ? *at - 1 : npos);
    }

    bool MoveNext(uint32_t columnId) override
    {
        const std::optional<size_t> at = Position(columnId);
        if (!at)
            return MoveTo(columnId, m_time, 3);
        return Land(columnId, *at + 1);
    }

    bool MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode) override
    {
        const std::optional<size_t> found = Find(Slices(columnId), time, mode);
        return Land(columnId, found ? *found : npos);
    }

    NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t columnId) override
    {
        const std::optional<size_t> at = Position(columnId);
        return at ? Slices(columnId)[*at] : NmTimeStamp::CmTimeSlice();
    }

    uint64_t GetNumberOfSubRecords(uint32_t columnId) override
    {
        const std::optional<size_t> at = Position(columnId);
        if (!at || columnId != MediaColumn)
            return 0;
        return m_table.m_media[*at].m_subRecords.size();
    }

    void GetRecords(const std::vector<uint32_t>& columnIds, std::vector<NmDatabase::SmRecordRequest>& requests) override
    {
        if (columnIds.size() != requests.size())
            throw NmError::CmError(QM_LOCATION, "Array of column ids and records must match in size!");
        for (size_t k = 0; k < columnIds.size(); ++k)
        {
            const uint32_t column = columnIds[k];
            NmDatabase::SmRecordRequest& request = requests[k];
            const std::vector<NmTimeStamp::CmTimeSlice>& slices = Slices(column);
            const std::optional<size_t> at = Position(column);
            delete request.m_record;
            request.m_record = at ? MakeRecord(column, *at).release() : nullptr;
            // Without a record the neighbours are those of the current time.
            const size_t previous = at ? (*at > 0 ? *at - 1 : npos) : Found(Find(slices, m_time, 1));
            const size_t next = at ? *at + 1 : Found(Find(slices, m_time, 3));
            if (request.m_previousSlice != nullptr)
                *request.m_previousSlice = previous < slices.size() ? slices[previous] : NmTimeStamp::CmTimeSlice();
            if (request.m_nextSlice != nullptr)
                *request.m_nextSlice = next < slices.size() ? slices[next] : NmTimeStamp::CmTimeSlice();
        }
    }

    uint32_t GetColumnType(uint32_t columnId) override
    {
        Slices(columnId);
        return columnId == MediaColumn ? 1 : columnId == SequenceColumn ? 3 : 2;
    }

    void GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names) override
    {
        if (columnType == 1)
            names.push_back("Media");
        else if (columnType == 3)
            names.push_back("Sequence");
        else if (columnType == 2)
            names.push_back("Events");
    }

    // The moves asked for since construction.
    uint64_t m_moves = 0;

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // An index found, or npos: g++ 12 at -O2 misreads a std::optional<size_t> carried further.
    static size_t Found(const std::optional<size_t>& index) { return index.value_or(npos); }

    const std::vector<NmTimeStamp::CmTimeSlice>& Slices(uint32_t columnId)
    {
        if (columnId == MediaColumn)
        {
            if (m_mediaSlices.size() != m_table.m_media.size())
            {
                m_mediaSlices.clear();
                for (const SmMemoryMedia& media : m_table.m_media)
                    m_mediaSlices.push_back(media.m_slice);
            }
            return m_mediaSlices;
        }
        if (columnId == SequenceColumn)
            return m_table.m_sequences;
        if (columnId == EventsColumn)
            return m_events;
        throw NmError::CmError(QM_LOCATION, "No column " + std::to_string(columnId));
    }

    // The record of the column at the table's current time: the one the last move landed on in
    // the moved column, else the one containing the current time (the later of two touching).
    std::optional<size_t> Position(uint32_t columnId)
    {
        const std::vector<NmTimeStamp::CmTimeSlice>& slices = Slices(columnId);
        if (!m_moved)
            return std::nullopt;
        if (columnId == m_column)
            return m_index;
        const std::optional<size_t> found = Find(slices, m_time, 2);
        if (found && slices[*found].Contains(m_time))
            return found;
        return std::nullopt;
    }

    bool Land(uint32_t columnId, size_t index)
    {
        ++m_moves;
        const std::vector<NmTimeStamp::CmTimeSlice>& slices = Slices(columnId);
        if (index >= slices.size())
            return false;
        m_moved = true;
        m_column = columnId;
        m_index = index;
        m_time = slices[index].GetBegin();
        return true;
    }

    std::unique_ptr<NmDatabase::CmRecord> MakeRecord(uint32_t column, size_t index)
    {
        if (column == MediaColumn && !m_table.m_media[index].m_subRecords.empty())
        {
            std::vector<NmDatabase::SmRecordDescription> parts;
            for (const NmTimeStamp::CmTimeSlice& sub : m_table.m_media[index].m_subRecords)
                parts.push_back({sub.GetBegin(), sub.GetEnd(), 0, 0, nullptr});
            return std::make_unique<NmDatabase::CmRecord>(parts);
        }
        const NmTimeStamp::CmTimeSlice slice = Slices(column)[index];
        return std::make_unique<NmDatabase::CmRecord>(
            NmDatabase::SmRecordDescription{slice.GetBegin(), slice.GetEnd(), 0, 0, nullptr});
    }

    SmMemoryTable m_table;
    std::vector<NmTimeStamp::CmTimeSlice> m_mediaSlices;
    std::vector<NmTimeStamp::CmTimeSlice> m_events;
    NmTimeStamp::CmTimeStamp m_time;
    bool m_moved = false;
    uint32_t m_column = 0;
    size_t m_index = 0;
};
} // namespace NmTestSupport
