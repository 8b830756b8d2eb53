#pragma once

#include "Database/Records/Record.h"
#include "Database/Core/ITableChangeCount.h"
#include "Database/Core/ITableReadCursor.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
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

// A table of sequence and media records, each column in time order without overlaps, as a
// table's writer accepts them: no record begins before the end of the one before it, nor at the
// end of a zero-length one.
struct SmMemoryTable
{
    std::vector<NmTimeStamp::CmTimeSlice> m_sequences;
    std::vector<SmMemoryMedia> m_media;
};

// A table read cursor over a memory table that answers as the server's table read cursor over
// committed records does, where it throws included: one position per column, one current time
// for the table, a column that did not make the last move found again at that time (the nearest
// record) when it is read, a failed mode step that leaves its column where the search put it.
// Columns: "Media" (type 1), "Sequence" (type 3) and an empty "Events" (type 2); a zero-length
// newest sequence, which the server reports open-ended, is refused. It counts the moves it is
// asked for, and its table can gain records as a live table does, each counted as a change.
class CmMemoryTableReadCursor : public NmDatabase::NmInterface::ImTableReadCursor,
                                public NmDatabase::NmInterface::ImTableChangeCount
{
public:
    static constexpr uint32_t MediaColumn = 0;
    static constexpr uint32_t SequenceColumn = 1;
    static constexpr uint32_t EventsColumn = 2;

    explicit CmMemoryTableReadCursor(SmMemoryTable table)
        : m_table(std::move(table))
    {
        if (!m_table.m_sequences.empty() &&
            m_table.m_sequences.back().GetBegin() == m_table.m_sequences.back().GetEnd())
            throw std::logic_error("A zero-length newest sequence is not modelled");
        for (const SmMemoryMedia& media : m_table.m_media)
            m_columns[MediaColumn].m_slices.push_back(media.m_slice);
        m_columns[SequenceColumn].m_slices = m_table.m_sequences;
        // An opened column stands on its last record.
        for (SmColumn& column : m_columns)
            column.SearchTo(column.m_slices.empty() ? NmTimeStamp::CmTimeStamp() : column.m_slices.back().GetBegin());
    }

    // Records written while the cursor is open: the newest sequence grows to `newestEnd` when
    // given, then `added` follows, each record after those before it. The positions stay.
    void Append(const SmMemoryTable& added, std::optional<NmTimeStamp::CmTimeStamp> newestEnd = std::nullopt)
    {
        if (newestEnd)
        {
            if (m_table.m_sequences.empty())
                throw std::logic_error("No sequence to grow");
            m_table.m_sequences.back().SetEnd(*newestEnd);
            m_columns[SequenceColumn].m_slices.back().SetEnd(*newestEnd);
        }
        for (const NmTimeStamp::CmTimeSlice& sequence : added.m_sequences)
        {
            m_table.m_sequences.push_back(sequence);
            m_columns[SequenceColumn].m_slices.push_back(sequence);
        }
        for (const SmMemoryMedia& media : added.m_media)
        {
            m_table.m_media.push_back(media);
            m_columns[MediaColumn].m_slices.push_back(media.m_slice);
        }
        ++m_changes;
    }

    uint64_t GetTableChangeCount() override { return m_changes; }
    CmMemoryTableReadCursor(const CmMemoryTableReadCursor&) = delete;
    CmMemoryTableReadCursor& operator=(const CmMemoryTableReadCursor&) = delete;
    virtual ~CmMemoryTableReadCursor() = default;

    // The index of the record a column's search finds for `time`: the one whose [begin, end)
    // holds it, the first for an earlier time, the last for a time at or after its begin, and in
    // a gap the nearer neighbour, the earlier one on a tie. None for no records.
    static std::optional<size_t> Search(const std::vector<NmTimeStamp::CmTimeSlice>& slices,
                                        const NmTimeStamp::CmTimeStamp& time)
    {
        if (slices.empty())
            return std::nullopt;
        int64_t lo = 0;
        int64_t hi = static_cast<int64_t>(slices.size()) - 1;
        const int64_t last = hi;
        while (lo <= hi)
        {
            const int64_t mid = (lo + hi) / 2;
            const NmTimeStamp::CmTimeSlice& slice = slices[static_cast<size_t>(mid)];
            if (time < slice.GetBegin())
            {
                if (mid == 0)
                    return 0;
                hi = mid - 1;
            }
            else if (time < slice.GetEnd() || mid == last)
                return static_cast<size_t>(mid);
            else
                lo = mid + 1;
        }
        const bool nextNearer =
            slices[static_cast<size_t>(lo)].GetBegin() - time < time - slices[static_cast<size_t>(hi)].GetEnd();
        return static_cast<size_t>(nextNearer ? lo : hi);
    }

    // The index a freshly positioned column lands on and reports for MoveTo(`time`, `mode`), or
    // none when the move reports false.
    static std::optional<size_t> Find(const std::vector<NmTimeStamp::CmTimeSlice>& slices,
                                      const NmTimeStamp::CmTimeStamp& time, uint32_t mode)
    {
        SmColumn column;
        column.m_slices = slices;
        if (!column.MoveTo(time, mode))
            return std::nullopt;
        return column.m_index;
    }

    NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override
    {
        ++m_timeReads;
        return m_time;
    }

    uint32_t GetColumnId(const NmCommon::cistring_t& columnName) override
    {
        static const std::array<const char*, 3> names = {"Media", "Sequence", "Events"};
        for (uint32_t id = 0; id < names.size(); ++id)
            if (columnName == names[id])
                return id;
        throw NmError::CmError(QM_LOCATION, "Specified column name '" + columnName.str() + "' does not exist!");
    }

    bool MoveFirst(uint32_t columnId) override
    {
        return Move(columnId, [](SmColumn& column)
                    { return !column.m_slices.empty() && column.MoveTo(column.m_slices.front().GetBegin(), 0); });
    }

    bool MoveLast(uint32_t columnId) override
    {
        return Move(columnId, [](SmColumn& column)
                    { return !column.m_slices.empty() && column.MoveTo(column.m_slices.back().GetBegin(), 0); });
    }

    bool MovePrevious(uint32_t columnId) override
    {
        return Move(columnId, [this](SmColumn& column)
                    { return column.m_synchronized ? column.Step(false) : column.MoveTo(m_time, 1); });
    }

    bool MoveNext(uint32_t columnId) override
    {
        return Move(columnId, [this](SmColumn& column)
                    { return column.m_synchronized ? column.Step(true) : column.MoveTo(m_time, 3); });
    }

    bool MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode) override
    {
        if (columnId < m_movesTo.size() && mode < m_movesTo[columnId].size())
            ++m_movesTo[columnId][mode];
        return Move(columnId, [&](SmColumn& column) { return column.MoveTo(time, mode); });
    }

    NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t columnId) override
    {
        return Synchronized(Column(columnId)).Slice("Cannot get time slice of invalid read cursor!");
    }

    uint64_t GetNumberOfSubRecords(uint32_t columnId) override
    {
        SmColumn& column = Synchronized(Column(columnId));
        column.Slice("Error getting number of sub records in record of invalid read cursor!");
        return columnId == MediaColumn ? m_table.m_media[column.m_index].m_subRecords.size() : 0;
    }

    void GetRecords(const std::vector<uint32_t>& columnIds, std::vector<NmDatabase::SmRecordRequest>& requests) override
    {
        std::vector<SmColumn*> columns;
        for (uint32_t id : columnIds)
            columns.push_back(&Column(id));
        if (columnIds.size() != requests.size())
            throw NmError::CmIntegrityError(QM_LOCATION, "Array of column ids and records must match in size!", 1);
        for (size_t k = 0; k < columns.size(); ++k)
        {
            SmColumn& column = *columns[k];
            NmDatabase::SmRecordRequest& request = requests[k];
            if (!column.m_synchronized)
            {
                column.MoveTo(m_time, 0);
                column.m_synchronized = true;
            }
            delete request.m_record;
            request.m_record = nullptr;
            NmTimeStamp::CmTimeSlice previous, next;
            if (column.m_valid && column.m_slices[column.m_index].Contains(m_time))
            {
                request.m_record = MakeRecord(columnIds[k], column.m_index).release();
                if (column.m_index > 0)
                    previous = column.m_slices[column.m_index - 1];
                if (column.m_index + 1 < column.m_slices.size())
                    next = column.m_slices[column.m_index + 1];
            }
            if (request.m_previousSlice != nullptr)
                *request.m_previousSlice = previous;
            if (request.m_nextSlice != nullptr)
                *request.m_nextSlice = next;
        }
    }

    uint32_t GetColumnType(uint32_t columnId) override
    {
        Column(columnId);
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

    // The moves asked for since construction, and of those the MoveTo calls by column and mode;
    // the times asked for.
    uint64_t m_moves = 0;
    std::array<std::array<uint64_t, 5>, 3> m_movesTo{};
    uint64_t m_timeReads = 0;

private:
    // One column's read cursor: the record it stands on, valid or not, and whether that record
    // belongs to the table's current time.
    struct SmColumn
    {
        std::vector<NmTimeStamp::CmTimeSlice> m_slices;
        size_t m_index = 0;
        bool m_valid = false;
        bool m_synchronized = false;

        // Positions on the record the search finds; false for no records.
        bool SearchTo(const NmTimeStamp::CmTimeStamp& time)
        {
            const std::optional<size_t> found = Search(m_slices, time);
            m_valid = found.has_value();
            m_index = found.value_or(0);
            return m_valid;
        }

        // The search, then at most one step by the mode; a step that cannot be made reports
        // false and leaves the column on the record found.
        bool MoveTo(const NmTimeStamp::CmTimeStamp& time, uint32_t mode)
        {
            if (!SearchTo(time))
                return false;
            const NmTimeStamp::CmTimeSlice& slice = m_slices[m_index];
            switch (mode)
            {
            case 1: return time == slice.GetBegin() || time < slice.GetEnd() ? Step(false) : true;
            case 2: return time < slice.GetBegin() ? Step(false) : true;
            case 3: return !(time < slice.GetBegin()) ? Step(true) : true;
            case 4: return time != slice.GetBegin() && !(time < slice.GetEnd()) ? Step(true) : true;
            default: return true;
            }
        }

        // One record on or back; at either end false, staying.
        bool Step(bool forward)
        {
            if (!m_valid)
                throw NmError::CmError(QM_LOCATION, "Cannot move to previous record of invalid read cursor!");
            if (m_slices.empty())
            {
                m_valid = false;
                return false;
            }
            if (forward ? m_index + 1 >= m_slices.size() : m_index == 0)
                return false;
            m_index = forward ? m_index + 1 : m_index - 1;
            return true;
        }

        const NmTimeStamp::CmTimeSlice& Slice(const char* invalid) const
        {
            if (!m_valid)
                throw NmError::CmError(QM_LOCATION, invalid);
            return m_slices[m_index];
        }
    };

    SmColumn& Column(uint32_t columnId)
    {
        if (columnId >= m_columns.size())
            throw NmError::CmError(QM_LOCATION,
                                   "Error getting column id for archive table column of table read cursor!");
        return m_columns[columnId];
    }

    // A column not synchronized with the current time moves to it (the nearest record) first.
    SmColumn& Synchronized(SmColumn& column)
    {
        if (!column.m_synchronized)
        {
            column.m_synchronized = true;
            column.MoveTo(m_time, 0);
        }
        return column;
    }

    template <class Step> bool Move(uint32_t columnId, const Step& step)
    {
        SmColumn& moved = Column(columnId);
        ++m_moves;
        try
        {
            if (!step(moved))
            {
                moved.m_synchronized = false;
                return false;
            }
        }
        catch (...)
        {
            moved.m_synchronized = false;
            throw;
        }
        for (SmColumn& column : m_columns)
            column.m_synchronized = false;
        moved.m_synchronized = true;
        m_time = moved.m_slices[moved.m_index].GetBegin();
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
        const NmTimeStamp::CmTimeSlice slice = m_columns[column].m_slices[index];
        return std::make_unique<NmDatabase::CmRecord>(
            NmDatabase::SmRecordDescription{slice.GetBegin(), slice.GetEnd(), 0, 0, nullptr});
    }

    SmMemoryTable m_table;
    uint64_t m_changes = 0;
    std::array<SmColumn, 3> m_columns;
    NmTimeStamp::CmTimeStamp m_time;
};
} // namespace NmTestSupport
