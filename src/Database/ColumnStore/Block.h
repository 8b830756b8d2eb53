#pragma once

#include "Database/ColumnStore/BlockFileStorage.h"
#include "Database/ColumnStore/RecordPrefetch.h"
#include "Database/ColumnStore/SecondaryTableStorage.h"
#include "Database/Records/Record.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/File/File.h"
#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <functional>
#include <list>
#include <queue>
#include <utility>
#include <vector>

namespace NmDatabase
{
// A stretch [m_start, m_end) of a block file that a cut kept, now `m_shift` bytes further to the
// front.
struct SmBlockMove
{
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    uint32_t m_shift = 0;
};

// One block file "block" N ".blk" of a column: its records back to back in their stored form,
// nothing else. Readers and the writer share one stream; nested opens are counted and the last
// close releases the stream (a read stream back to the storage, which may keep it open).
// Appended records, except a signature column's, gather in memory and go to the file together,
// in time for any read, rewrite, `Flush` or close that needs them; `Flush` makes them survive a
// power cut, and until then a crash may lose them. No lock: used under the table column's.
// A reader may take a record's bytes without that lock through a prefetch it planned here: each
// change of the file's bytes or of the stream gives the block a new version, which an earlier
// prefetch no longer matches. Failures are CmBlockError with the cause inside.
class CmBlock
{
public:
    using range_t = std::pair<uint32_t, uint32_t>;
    // Smallest (start, end) first.
    using ranges_t = std::priority_queue<range_t, std::vector<range_t>, std::greater<range_t>>;
    struct SmLaterBegin
    {
        bool operator()(const SmSecondaryTableElement& a, const SmSecondaryTableElement& b) const
        {
            return a.m_begin > b.m_begin;
        }
    };
    // Earliest begin first.
    using elements_t = std::priority_queue<SmSecondaryTableElement, std::vector<SmSecondaryTableElement>, SmLaterBegin>;

    CmBlock(ImTimeSpaceAllocator& allocator, uint32_t columnType, uint32_t number, const SmServerParameters& settings,
            ImBlockFileStorage& storage);
    CmBlock(const CmBlock&) = delete;
    CmBlock& operator=(const CmBlock&) = delete;
    ~CmBlock();

    // Creates the file when absent; the data size counts only at the first open.
    void Open(uint32_t dataSize);
    void OpenReadOnly(uint32_t dataSize);
    void Close();
    void CloseReadOnly();

    // The record's start offset. A record whose end would pass the 32-bit offsets of the
    // indexes is refused before anything is written.
    uint32_t AddRecord(const CmRecord& record);
    // With `prefetched` planned here and the block unchanged since, its bytes stand in for the
    // file's.
    void GetRecord(uint32_t startOffset, uint32_t endOffset, CmRecord& record,
                   const CmRecordPrefetch* prefetched = nullptr);
    // Plans the read GetRecord would make of the record, when that is one plain read of the file
    // of a size worth reading apart; otherwise `prefetch` stays unplanned.
    void PlanRecordRead(uint32_t startOffset, uint32_t endOffset, CmRecordPrefetch& prefetch) const;
    // GetRecord, unless PlanRecordRead plans the read into `plan`: then false, `record` untouched.
    bool GetRecordOrPlan(uint32_t startOffset, uint32_t endOffset, CmRecord& record, CmRecordPrefetch& plan);
    void ExtendLastRecord(uint32_t startOffset, const NmTimeStamp::CmTimeStamp& end);
    void ShrinkFirstRecord(uint32_t startOffset, const NmTimeStamp::CmTimeStamp& begin);
    void AdjustTimeSliceOfRecord(uint32_t startOffset, const NmTimeStamp::CmTimeSlice& slice);
    void Flush();

    uint32_t GetDataSize() const;
    uint64_t GetFileSize() const;
    uint64_t GetOpenCount() const { return m_openCount; }
    uint32_t GetNumber() const { return m_number; }
    void Delete();

    // The index elements of the whole, ordered records in [from, to) of the closed file; the scan
    // stops without error at the first record that is cut, malformed or out of order.
    void Scan(uint32_t from, uint32_t to, elements_t& elements);
    // Whether a record of the closed file starts at each element's start offset with the
    // element's time, meta data and sub-record count, and ends at its end offset: an index
    // written before a crash can describe bytes that a cut moved since. `elements` are this
    // block's, in ascending start offset; one header read each.
    bool HoldsRecords(const std::vector<SmSecondaryTableElement>& elements);
    // Cuts the ranges out of the closed file and returns its new data size; `moves` lists the
    // kept stretches and `slice` widens to cover their records. Overlapping or repeated ranges,
    // and kept stretches the file cannot supply whole, are refused before anything is written.
    uint32_t RemoveRecords(uint32_t dataSize, ranges_t ranges, std::list<SmBlockMove>& moves,
                           NmTimeStamp::CmTimeSlice& slice);

    static NmFile::CmFile GetFile(uint32_t number);
    static bool IsBlockFile(const NmFile::CmFile& file, uint32_t& number);

private:
    bool IsOpenForWriting() const { return m_openCount > m_readOnlyOpenCount; }
    // The file's bytes or the stream changed: prefetches planned before no longer fit.
    void Changed();
    bool InWindow(uint64_t offset, uint64_t size) const;
    bool ReadsAhead(uint64_t offset, uint64_t size) const;
    void RequireWritable() const;
    void WriteStamp(uint64_t offset, const NmTimeStamp::CmTimeStamp& stamp);
    void ReleaseStream();
    // The stream's offset is kept here, so that appending where the last write ended costs no
    // seek.
    void SeekTo(uint64_t offset);
    void WritePending();
    // Bytes from the file, through the read-ahead window while nobody writes the block; one
    // positioned read each, no seek.
    uint64_t ReadBytes(uint32_t offset, uint8_t* buffer, uint64_t size, const CmRecordPrefetch* prefetched);
    // A stream of its own over the file, which no open of this block may hold.
    ImBlockFileStorage::input_stream_t OpenClosedForReading(const char* refusal);

    ImTimeSpaceAllocator& m_allocator;
    uint32_t m_columnType;
    uint32_t m_number;
    SmServerParameters m_settings;
    ImBlockFileStorage& m_storage;
    ImBlockFileStorage::stream_t m_stream;
    // Counts the gathered records of m_pending, which start at m_dataSize - m_pending.size().
    uint32_t m_dataSize = 0;
    std::vector<uint8_t> m_pending;
    static constexpr uint64_t UnknownPosition = ~uint64_t{0};
    uint64_t m_position = UnknownPosition;
    // Where the last read ended: reads go by offset and leave the stream's position alone.
    uint64_t m_readEnd = UnknownPosition;
    std::vector<uint8_t> m_window;
    uint64_t m_windowStart = 0;
    uint64_t m_windowLength = 0;
    uint64_t m_openCount = 0;
    uint64_t m_readOnlyOpenCount = 0;
    // The stream is a read stream of OpenBlockFileStream, which the storage may keep at the last
    // close.
    bool m_keepStream = false;
    // New at each change; unique among all blocks of the process, so a block made where another
    // was is told apart.
    uint64_t m_version = 0;
};
} // namespace NmDatabase
