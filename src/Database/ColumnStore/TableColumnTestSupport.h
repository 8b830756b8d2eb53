#pragma once

#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/ColumnStore/RecordingTableTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace NmDatabase::NmColumnStoreTest
{
// The fixed names of the columns of types 2 and 3.
inline const std::string OpenEndedColumnName = "908d3e34-3510-4372-9e3f-20c53b92490a";
inline const std::string ExtendedColumnName = "8b742df9-5ba1-49df-ace1-66e54f5dc295";

// A table column over a fresh column directory, with a table that records its events.
struct SmTableColumnFixture : SmColumnFixture
{
    SmRecordingTable recordingTable;
    SmRecordingLogger logger;
    std::unique_ptr<CmColumnBank> bank;
    std::unique_ptr<CmTableColumn> column;
    std::string name;

    explicit SmTableColumnFixture(const std::string& columnName = ColumnName)
        : name(columnName)
    {
        NewColumn(name).reset();
    }
    // A new table column over the directory as it is; the old one is closed first.
    CmTableColumn& Attach()
    {
        column.reset();
        bank.reset();
        bank = Bank(name);
        bank->Open(true, logger);
        column = std::make_unique<CmTableColumn>(&recordingTable, *bank, *bank, &settings, bank.get(),
                                                 NmTimeStamp::CmTimeSpan());
        return *column;
    }
    std::string Path() const { return ColumnPath(name); }
};

// Ticks from 1970 plus `offset`, with `data` as the record's bytes.
inline CmRecord MakeRecord(uint64_t begin, uint64_t end, uint64_t metaData, const std::string& data)
{
    return CmRecord(SmRecordDescription{NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                        NmTimeStamp::CmTimeStamp::FromTicks(end), metaData, data.size(),
                                        reinterpret_cast<const uint8_t*>(data.data())});
}

inline std::string RecordData(const CmRecord& record)
{
    return std::string(reinterpret_cast<const char*>(record.GetData()), record.GetSize());
}

// The cursor's current record, read into a record of its size.
inline std::unique_ptr<CmRecord> ReadRecord(CmReadCursor& cursor)
{
    return std::unique_ptr<CmRecord>(cursor.GetRecordReusing(nullptr));
}

// A record as written, with whether its run is committed ('c') or buffered ('b').
struct SmRunRecord
{
    uint64_t begin;
    uint64_t end;
    uint64_t metaData;
    std::string data;
    char kind;
};

// Records from `t0` on in time order as the writer takes them (nothing starts on a zero-length
// predecessor): some touch their predecessor, some have zero length, runs of each kind alternate
// and may touch.
inline std::vector<SmRunRecord> RandomRecords(std::mt19937_64& random, uint64_t t0, size_t count)
{
    std::vector<SmRunRecord> records;
    uint64_t t = t0;
    char kind = random() % 2 ? 'c' : 'b';
    size_t runLeft = 1 + random() % 8;
    for (size_t i = 0; i < count; ++i)
    {
        if (runLeft-- == 0)
        {
            kind = kind == 'c' ? 'b' : 'c';
            runLeft = random() % 8;
        }
        const bool previousZero = !records.empty() && records.back().begin == records.back().end;
        const uint64_t length = random() % 4 == 0 ? 0 : 1 + random() % 40;
        uint64_t gap = random() % 3 == 0 ? 0 : 1 + random() % 50;
        if (gap == 0 && previousZero)
            gap = 1;
        t += gap;
        std::string data(random() % 5 == 0 ? 0 : random() % 120, '\0');
        for (size_t b = 0; b < data.size(); ++b)
            data[b] = static_cast<char>(i * 13 + b);
        records.push_back(SmRunRecord{t, t + length, i, data, kind});
        t += length;
    }
    return records;
}

// Writes the records through the plain write cursor, all committed.
inline void WriteCommitted(CmTableColumn& column, const std::vector<SmRunRecord>& records)
{
    CmWriteCursor* cursor = column.OpenPlainWriteCursor();
    for (const SmRunRecord& r : records)
    {
        CmRecord record = MakeRecord(r.begin, r.end, r.metaData, r.data);
        cursor->AddRecord(record, false, false, 0, false);
    }
    column.CloseWriteCursor(cursor);
}

// Gives the column's records on disk the runs their kinds name.
inline void SetRuns(CmTableColumn& column, const std::vector<SmRunRecord>& records)
{
    CmTableColumnSlices runs(column.GetColumnType(), NmTimeStamp::CmTimeSpan());
    runs.BeginBuffering();
    for (const SmRunRecord& r : records)
        runs.AddRecord(MakeRecord(r.begin, r.end, r.metaData, r.data), r.kind == 'c', 0);
    column.SwapTimeSlices(runs);
}

// The meta data of the records a reader sees, in order.
inline std::vector<uint64_t> Visible(CmTableColumn& column, bool includeBuffered)
{
    std::vector<uint64_t> seen;
    CmReadCursor* reader = column.OpenReadCursor(includeBuffered);
    for (bool on = reader->MoveFirst(); on; on = reader->MoveNext())
        seen.push_back(reader->GetMetaData());
    column.CloseReadCursor(reader);
    return seen;
}

// The error's code and those of its inner errors, outermost first, as "9/5".
inline std::string Codes(const NmError::CmError& error)
{
    std::string codes;
    for (const NmError::CmError* e = &error; e != nullptr; e = e->GetInnerError())
    {
        uint32_t code = ~0u;
        if (const auto* c = dynamic_cast<const CmTableColumnError*>(e))
            code = c->GetErrorCode();
        else if (const auto* w = dynamic_cast<const CmWriteCursorError*>(e))
            code = w->GetErrorCode();
        else if (const auto* r = dynamic_cast<const CmReadCursorError*>(e))
            code = r->GetErrorCode();
        else
            break;
        codes += (codes.empty() ? "" : "/") + std::to_string(code);
    }
    return codes;
}

// The codes of what `work` throws, "" when it returns.
template <class Work> std::string CodesOf(const Work& work)
{
    try
    {
        work();
        return "";
    }
    catch (const NmError::CmError& error)
    {
        return Codes(error);
    }
}
} // namespace NmDatabase::NmColumnStoreTest
