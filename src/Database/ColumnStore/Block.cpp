/*
 * Keeps one block file: appends records, reads them back, patches their time stamps and cuts
 * records out. Appended records gather in m_pending and m_dataSize counts them too, so the file's
 * data ends at m_dataSize minus the gathered bytes; a stamp, a flush, the last writer's close or a
 * read that reaches into them writes them out first. Reads may be answered from a read-ahead
 * window or an earlier prefetch, which the version set by Changed ties to one state of the block.
 * Scanning, checking and removing records need the block closed.
 */
#include "Database/ColumnStore/Block.h"

#include "Database/Core/DatabaseError.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/File/FileError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

namespace NmDatabase
{
namespace
{
constexpr uint64_t HeaderSize = CmRecord::HeaderSize;
constexpr uint64_t MaximumOffset = std::numeric_limits<uint32_t>::max();
constexpr uint64_t ScanWindowSize = 1 << 20;
// Appended records gather up to this many bytes before they go to the file in one write; a
// larger record goes on its own.
constexpr uint64_t AppendBufferSize = 64 << 10;
// A signature column's records go to the file at once: the table links its signature chain to a
// record as soon as adding it succeeded, so a failing write must show there.
constexpr uint32_t SignatureColumnType = 4;
// Reading on where the last read ended fetches this much at once.
constexpr uint64_t ReadWindowSize = 64 << 10;
// Larger records are read under the lock: the copy of a prefetch would cost more than it frees.
constexpr uint64_t PrefetchLimit = 1 << 20;

// Shared by all blocks, so a block created at the address of a destroyed one still has another
// version and does not match a prefetch made for the old one.
std::atomic<uint64_t> g_blockVersions{0};

// Copied out, because a record in a buffer may start at an address that does not suit the struct's
// alignment. The caller makes sure that a whole header lies there.
SmRecordHeader HeaderAt(const uint8_t* bytes)
{
    SmRecordHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    return header;
}

// HeaderSize makes this a 64-bit sum, so large sizes in a damaged header do not wrap at 32 bits
// and the callers' bounds checks can catch them.
uint64_t StoredLength(const SmRecordHeader& header)
{
    return HeaderSize + header.m_dataSize + header.m_paddingLength;
}

// One call may deliver less than asked, so the read is repeated until a call returns nothing. A
// result below size means that the stream ended early; the callers compare the two.
uint64_t ReadUpTo(NmCommon::ImInputStream& stream, uint8_t* buffer, uint64_t size)
{
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t got = stream.Read(buffer + done, size - done, NmCommon::ImStreamTypes::mode_default);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void WriteWhole(NmCommon::ImOutputStream& stream, const uint8_t* bytes, uint64_t size)
{
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t put = stream.Write(bytes + done, size - done, NmCommon::ImStreamTypes::mode_default);
        // A write that takes nothing counts as failed, or the loop would never end.
        if (put == 0)
            throw NmFile::CmFileError(QM_LOCATION, "Error writing to block file!", NmFile::FileErrorWrite);
        done += put;
    }
}

// The queue's ranges smallest first, in the order its pops would give them. Ranges pushed in
// ascending order, as a removal collects them, leave the heap's array sorted already, so this
// costs one pass instead of a heap step per range.
std::vector<CmBlock::range_t> SmallestFirst(CmBlock::ranges_t&& ranges)
{
    // The queue's array is its protected member c; a derived class can move it out whole instead
    // of popping range by range.
    struct SmDrained : CmBlock::ranges_t
    {
        explicit SmDrained(CmBlock::ranges_t&& queue)
            : CmBlock::ranges_t(std::move(queue))
        {
        }
        std::vector<CmBlock::range_t> Take() { return std::move(c); }
    };
    std::vector<CmBlock::range_t> sorted = SmDrained(std::move(ranges)).Take();
    // A heap only guarantees its smallest range in front: starts 1, 5, 3 form a valid heap but not
    // a sorted array.
    if (!std::is_sorted(sorted.begin(), sorted.end()))
        std::sort(sorted.begin(), sorted.end());
    return sorted;
}

[[noreturn]] void ThrowIntegrity(std::string location, const std::string& message, int32_t code)
{
    throw NmError::CmIntegrityError(std::move(location), message, code);
}
} // namespace

CmBlock::CmBlock(ImTimeSpaceAllocator& allocator, uint32_t columnType, uint32_t number,
                 const SmServerParameters& settings, ImBlockFileStorage& storage)
    : m_allocator(allocator)
    , m_columnType(columnType)
    , m_number(number)
    , m_settings(settings)
    , m_storage(storage)
{
    Changed();
}

CmBlock::~CmBlock()
{
    // The storage may be going too: nothing is handed back to it from here.
    m_keepStream = false;
    try
    {
        // CloseReadOnly lowers both counts and Close only m_openCount, so the read-only opens are
        // taken off first and the rest belongs to writers.
        while (m_readOnlyOpenCount > 0)
            CloseReadOnly();
        while (m_openCount > 0)
            Close();
    }
    catch (const std::exception&)
    {
    }
    m_stream.Release();
}

// Called before the stream or the file's content changes, so that prefetches planned earlier no
// longer match in ReadBytes. Relaxed order is enough, as only the uniqueness of the number
// matters.
void CmBlock::Changed()
{
    m_version = g_blockVersions.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A stream from OpenReadOnly is offered to the storage for keeping. Position, read end and window
// described the old stream, so they are reset with it.
void CmBlock::ReleaseStream()
{
    Changed();
    if (m_keepStream)
        m_storage.KeepBlockFileStream(m_stream, m_number);
    m_keepStream = false;
    m_stream.Release();
    m_position = UnknownPosition;
    m_readEnd = UnknownPosition;
    m_windowLength = 0;
}

// m_position remembers where the stream stands, which spares a seek between appends. It is unknown
// while the seek runs, so an exception leaves no false position behind; the writes below follow
// the same pattern.
void CmBlock::SeekTo(uint64_t offset)
{
    if (m_position == offset)
        return;
    m_position = UnknownPosition;
    m_stream->Seek(static_cast<int64_t>(offset), NmFile::ImSeekableStream::seek_begin);
    m_position = offset;
}

// The end is summed in 64 bits, so it does not wrap near the 32-bit edge. With a window length of
// 0 no read of one byte or more fits.
bool CmBlock::InWindow(uint64_t offset, uint64_t size) const
{
    return offset >= m_windowStart && offset + size <= m_windowStart + m_windowLength;
}

// If the last read ended at 5000, a read of 300 bytes at 5000 reads ahead and one at 5300 does
// not. A request as large as the window would gain nothing from it.
bool CmBlock::ReadsAhead(uint64_t offset, uint64_t size) const
{
    return !IsOpenForWriting() && m_readEnd == offset && size < ReadWindowSize;
}

// Tries the window, then a read ahead that refills it, then a matching prefetch, then the file.
// The result may be below size at the end of the file; m_readEnd marks where a sequential read
// would go on.
uint64_t CmBlock::ReadBytes(uint32_t offset, uint8_t* buffer, uint64_t size, const CmRecordPrefetch* prefetched)
{
    // A writer may change stamps in place, so a window filled earlier could hold old bytes.
    if (IsOpenForWriting())
        m_windowLength = 0;
    if (InWindow(offset, size))
    {
        std::memcpy(buffer, m_window.data() + (offset - m_windowStart), size);
        m_readEnd = offset + size;
        return size;
    }
    if (ReadsAhead(offset, size))
    {
        // A read that goes on where the last one ended reads ahead for the ones after it.
        const uint64_t ahead = m_dataSize > offset ? m_dataSize - offset : 0;
        m_window.resize(ReadWindowSize);
        // Emptied before the read, so that an exception leaves neither a half-filled window nor a
        // read end to continue from.
        m_windowLength = 0;
        m_readEnd = UnknownPosition;
        // Stops at the end of the data: with m_dataSize 100000, offset 99000 and size 500, 1000
        // bytes are fetched. The request itself is always covered and fits the window, as
        // ReadsAhead admits only smaller sizes.
        const uint64_t got = m_stream->ReadAt(offset, m_window.data(), std::max(size, std::min(ReadWindowSize, ahead)));
        m_windowStart = offset;
        m_windowLength = got;
        const uint64_t copied = std::min(size, got);
        std::memcpy(buffer, m_window.data(), copied);
        m_readEnd = offset + copied;
        return copied;
    }
    m_readEnd = UnknownPosition;
    uint64_t got = 0;
    // Used only if it was carried out for this block, this version and exactly these bytes;
    // otherwise the file is read as if there were none.
    if (prefetched != nullptr && prefetched->m_read && prefetched->m_block == this &&
        prefetched->m_version == m_version && prefetched->m_offset == offset && prefetched->m_size == size)
    {
        // An exception kept from the prefetch surfaces here and takes the same way through
        // GetRecord as one from a direct read.
        if (prefetched->m_failure)
            std::rethrow_exception(prefetched->m_failure);
        got = prefetched->m_got;
        std::memcpy(buffer, prefetched->m_bytes.get(), got);
    }
    else
    {
        // At the offset, so the stream's position, which appends go on from, stays.
        got = m_stream->ReadAt(offset, buffer, size);
    }
    m_readEnd = offset + got;
    return got;
}

// Notes what a later read needs, or leaves the prefetch untouched when reading in advance is
// impossible or not worth it. Gathered bytes are not in the file yet, so a record reaching into
// them is not planned; GetRecord writes them out first.
void CmBlock::PlanRecordRead(uint32_t startOffset, uint32_t endOffset, CmRecordPrefetch& prefetch) const
{
    if (m_openCount == 0 || !m_stream || endOffset < startOffset || endOffset > m_dataSize - m_pending.size())
        return;
    // The offsets are known to be in order here, so the difference cannot wrap.
    const uint64_t size = endOffset - startOffset;
    if (size < HeaderSize || size > PrefetchLimit)
        return;
    // The window answers without the file, as does a read ahead that fills it.
    if (!IsOpenForWriting() && (InWindow(startOffset, size) || ReadsAhead(startOffset, size)))
        return;
    prefetch.m_stream = m_stream;
    prefetch.m_block = this;
    // ReadBytes compares this later: any Changed in between makes the prefetch useless but not
    // wrong.
    prefetch.m_version = m_version;
    prefetch.m_offset = startOffset;
    prefetch.m_size = static_cast<uint32_t>(size);
}

// True means that the record has been read, false that plan is filled and the record still has to
// be fetched with GetRecord. Where nothing can be planned the record is read at once, so bad
// offsets end in GetRecord's exception.
bool CmBlock::GetRecordOrPlan(uint32_t startOffset, uint32_t endOffset, CmRecord& record, CmRecordPrefetch& plan)
{
    // A record in the window is never planned, whatever else PlanRecordRead would find, so the
    // window is asked first.
    if (IsOpenForWriting() || !InWindow(startOffset, endOffset - startOffset))
    {
        PlanRecordRead(startOffset, endOffset, plan);
        if (plan.IsPlanned())
            return false;
    }
    GetRecord(startOffset, endOffset, record);
    return true;
}

// With m_dataSize 10000 and 3000 bytes gathered, they go to offset 7000. m_pending is cleared
// last, so after a failed write the bytes are still there and the next call starts again at the
// same offset.
void CmBlock::WritePending()
{
    if (m_pending.empty())
        return;
    Changed();
    SeekTo(m_dataSize - m_pending.size());
    m_position = UnknownPosition;
    WriteWhole(*m_stream, m_pending.data(), m_pending.size());
    m_position = m_dataSize;
    m_pending.clear();
}

// Opens for writing; if a writer has the existing file open already, only the count rises. The
// argument dataSize is taken over at the first open or when the file is created. Otherwise
// m_dataSize stands, as it is the size the open block works with.
void CmBlock::Open(uint32_t dataSize)
{
    Changed();
    try
    {
        const uint32_t status = m_storage.GetBlockFileStatus(m_number);
        if (status != NmFile::FileStatusNone && status != NmFile::FileStatusFile)
            throw NmFile::CmFileError(
                QM_LOCATION, "'" + m_storage.GetBlockFile(m_number).GetPath() + "' exist but is not a regular file!",
                NmFile::FileErrorWrongKind);
        if (status == NmFile::FileStatusNone)
        {
            ImBlockFileStorage::stream_t stream;
            m_storage.CreateBlockFile(stream, m_columnType, m_number, m_settings, m_allocator);
            m_stream = std::move(stream);
            m_keepStream = false;
            m_position = UnknownPosition;
            m_readEnd = UnknownPosition;
            m_windowLength = 0;
            m_dataSize = dataSize;
        }
        else if (m_openCount == 0 || !IsOpenForWriting())
        {
            // Reached also when only readers have the block open: their stream gives way to one
            // that can append. The local is moved over after success, so a failing open leaves the
            // old stream in place.
            ImBlockFileStorage::stream_t stream;
            m_storage.OpenBlockFileForAppend(stream, m_columnType, m_number, m_settings, m_allocator);
            if (m_openCount == 0)
                m_dataSize = dataSize;
            m_stream = std::move(stream);
            // This stream came from an append open, so ReleaseStream must not hand it to the
            // storage for keeping, even if a reader closes last.
            m_keepStream = false;
            m_position = UnknownPosition;
            m_readEnd = UnknownPosition;
            m_windowLength = 0;
        }
        ++m_openCount;
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error opening block!", 4, error);
    }
}

// Only the first open fetches a stream; later ones share what is open, a writer's stream included,
// and ignore dataSize. The counts rise last, so a failing open leaves them alone.
void CmBlock::OpenReadOnly(uint32_t dataSize)
{
    Changed();
    try
    {
        if (m_openCount == 0)
        {
            ImBlockFileStorage::stream_t stream;
            m_storage.OpenBlockFileStream(stream, m_columnType, m_number, m_settings);
            m_stream = std::move(stream);
            m_keepStream = true;
            m_position = UnknownPosition;
            m_readEnd = UnknownPosition;
            m_windowLength = 0;
            m_dataSize = dataSize;
        }
        ++m_openCount;
        ++m_readOnlyOpenCount;
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error opening block file in read only mode!", 4, error);
    }
}

// Ends one open for writing; a call on a closed block does nothing. Gathered records go out when
// the last writer leaves, even if readers remain, while the file is closed with the last open of
// either kind.
void CmBlock::Close()
{
    if (m_openCount == 0)
        return;
    Changed();
    // Counted down first: a failing last close still lets the block go.
    --m_openCount;
    std::exception_ptr failure;
    if (!IsOpenForWriting())
    {
        try
        {
            WritePending();
        }
        catch (const NmError::CmError&)
        {
            // Held back until the end, so that the file is closed before the caller learns of the
            // failed write.
            failure = std::current_exception();
            m_pending.clear();
        }
    }
    if (m_openCount == 0)
    {
        m_position = UnknownPosition;
        m_readEnd = UnknownPosition;
        m_windowLength = 0;
        m_keepStream = false;
        m_storage.CloseBlockFile(m_stream, m_number, m_dataSize, m_settings, m_allocator);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CmBlock::CloseReadOnly()
{
    if (m_readOnlyOpenCount == 0)
        return;
    // Tested before the count falls: this is the last open, so the stream goes. While others
    // remain, the stream and the gathered records stay.
    if (m_openCount == 1)
        ReleaseStream();
    if (m_openCount > 0)
        --m_openCount;
    --m_readOnlyOpenCount;
}

void CmBlock::RequireWritable() const
{
    if (m_openCount == 0 || !IsOpenForWriting())
        ThrowIntegrity(QM_LOCATION, "Block is not opened in read / write mode!", 1);
}

// Returns the offset at which the record starts, the data size before the call. m_dataSize moves
// only after the bytes are written or gathered, so after a failed write the next record gets the
// same offset.
uint32_t CmBlock::AddRecord(const CmRecord& record)
{
    Changed();
    try
    {
        RequireWritable();
        const uint32_t start = m_dataSize;
        // Kept in 64 bits for the check against the room left: from start 4294967000 there are 295
        // bytes.
        const uint64_t stored = record.GetRecordSize();
        // The indexes keep 32-bit offsets: a record past that edge would make the next record's
        // offsets point back into the file.
        if (stored > MaximumOffset - start)
            ThrowIntegrity(QM_LOCATION, "The record does not fit into the block file!", 1);
        // Keeps the records in order and the buffer within its limit: with 60000 bytes gathered, a
        // record of 6000 would make 66000, above 65536, so the 60000 are written first and the
        // 6000 begin a new batch.
        if (m_pending.size() + stored > AppendBufferSize)
            WritePending();
        // Nothing is gathered at this point, so start is where the file's data ends: 65536 bytes
        // or more on top of any gathered byte exceed the limit above and forced a write, and a
        // signature column's records are not gathered at all.
        if (stored >= AppendBufferSize || m_columnType == SignatureColumnType)
        {
            SeekTo(start);
            m_position = UnknownPosition;
            WriteWhole(*m_stream, record.GetBuffer(), stored);
            m_position = start + stored;
        }
        else
        {
            // Reserved once: clear keeps the capacity and a batch stays within 65536 bytes, so the
            // insert need not reallocate.
            if (m_pending.capacity() < AppendBufferSize)
                m_pending.reserve(AppendBufferSize);
            m_pending.insert(m_pending.end(), record.GetBuffer(), record.GetBuffer() + stored);
        }
        m_dataSize = static_cast<uint32_t>(start + stored);
        // Only bytes beyond the preallocated size are reported to the allocator. With 1000
        // preallocated, a record of 300 at 900 ends at 1200 and counts 200; one at 1000 or later
        // counts all 300.
        const uint64_t preallocated = m_storage.GetPreallocationSize(m_columnType, m_settings);
        if (m_dataSize >= stored + preallocated)
            m_allocator.AllocateFileSpace(stored);
        else if (m_dataSize > preallocated)
            m_allocator.AllocateFileSpace(m_dataSize - preallocated);
        return start;
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error adding record!", 6, error);
    }
}

// Overwrites eight bytes in place and leaves the data size alone. The stream then stands behind
// the stamp, which m_position records, so the next append seeks back to the end.
void CmBlock::WriteStamp(uint64_t offset, const NmTimeStamp::CmTimeStamp& stamp)
{
    // The stamp may belong to a record still gathering.
    WritePending();
    Changed();
    const uint64_t ticks = stamp.GetTicks();
    SeekTo(offset);
    m_position = UnknownPosition;
    WriteWhole(*m_stream, reinterpret_cast<const uint8_t*>(&ticks), sizeof(ticks));
    m_position = offset + sizeof(ticks);
}

void CmBlock::ExtendLastRecord(uint32_t startOffset, const NmTimeStamp::CmTimeStamp& end)
{
    try
    {
        RequireWritable();
        // The end stamp follows the eight bytes of the begin stamp. Adding in 64 bits keeps a
        // start near the 32-bit edge from wrapping to the front of the file.
        WriteStamp(uint64_t{startOffset} + 8, end);
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error extending record!", 9, error);
    }
}

void CmBlock::ShrinkFirstRecord(uint32_t startOffset, const NmTimeStamp::CmTimeStamp& begin)
{
    try
    {
        RequireWritable();
        // The record opens with its begin stamp. It is not compared with the end stamp here, and
        // GetRecord refuses a record that begins after its end, so the caller must pass a fitting
        // one.
        WriteStamp(startOffset, begin);
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error shrinking record!", 8, error);
    }
}

// Only the two stamps change; the record keeps its place and length, so offsets held for it stay
// valid.
void CmBlock::AdjustTimeSliceOfRecord(uint32_t startOffset, const NmTimeStamp::CmTimeSlice& slice)
{
    try
    {
        RequireWritable();
        WriteStamp(startOffset, slice.GetBegin());
        WriteStamp(uint64_t{startOffset} + 8, slice.GetEnd());
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error extending record!", 9, error);
    }
}

// The record must bring a buffer that holds a header and the whole range. A prefetch is optional,
// and one that no longer matches is ignored.
void CmBlock::GetRecord(uint32_t startOffset, uint32_t endOffset, CmRecord& record, const CmRecordPrefetch* prefetched)
{
    try
    {
        if (m_openCount == 0)
            ThrowIntegrity(QM_LOCATION, "Block is not opened!", 1);
        // Wraps for reversed offsets, but the next test refuses those before the size is used.
        const uint32_t size = endOffset - startOffset;
        if (endOffset < startOffset || record.GetBuffer() == nullptr || record.GetAllocatedSize() < HeaderSize ||
            record.GetAllocatedSize() < size)
            ThrowIntegrity(QM_LOCATION, "Buffer too small to store record!", 2);
        // With m_dataSize 10000 and 3000 gathered, the file holds 7000: a record ending at 7000
        // needs no write, one ending at 7200 does. Writing also changes the version, which rules
        // out a prefetch planned before.
        if (endOffset > m_dataSize - m_pending.size())
            WritePending();
        if (size < HeaderSize || ReadBytes(startOffset, record.GetBuffer(), size, prefetched) != size)
            throw NmFile::CmFileError(QM_LOCATION, "Error reading entire record from block file!",
                                      NmFile::FileErrorRead);
        const SmRecordHeader header = HeaderAt(record.GetBuffer());
        // Equal stamps pass: a record may have no duration.
        if (header.m_begin > header.m_end)
            throw NmFile::CmFileError(QM_LOCATION, "Error reading record from block file. The time slice is invalid!",
                                      NmFile::FileErrorRead);
        // The length comes from the file and may be damaged, so it is held against the buffer
        // before the sub-record list is built.
        if (StoredLength(header) > record.GetAllocatedSize())
            throw NmFile::CmFileError(QM_LOCATION, "Error reading record from block file. Size of record is invalid!",
                                      NmFile::FileErrorRead);
        record.BuildSubRecordList(header.m_subRecordCount);
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error getting record!", 5, error);
    }
}

void CmBlock::Flush()
{
    if (!m_stream)
        return;
    // Gathered records must reach the stream first, or the flush would miss them.
    WritePending();
    m_stream->Flush();
}

uint32_t CmBlock::GetDataSize() const
{
    if (m_openCount == 0)
        ThrowIntegrity(QM_LOCATION, "Block is not opened!", 1);
    // Includes records that are still gathering, so it can be ahead of what has been written.
    return m_dataSize;
}

uint64_t CmBlock::GetFileSize() const
{
    if (m_openCount > 0)
        ThrowIntegrity(QM_LOCATION, "Block file must be closed before the file size can be obtained!", 1);
    return m_storage.GetBlockFileSize(m_number);
}

void CmBlock::Delete()
{
    Changed();
    try
    {
        // Refused while any open is left, because the stream still refers to the file.
        if (m_openCount > 0)
            throw NmError::CmError(QM_LOCATION, "Block file: '" + m_storage.GetBlockFile(m_number).GetPath() +
                                                    "' must be closed before it can be deleted!");
        m_storage.DeleteBlockFileIfExists(m_number, m_allocator);
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error deleting block file!", 0, error);
    }
}

NmFile::CmFile CmBlock::GetFile(uint32_t number)
{
    return NmFile::CmFile("block" + std::to_string(number) + ".blk");
}

// Accepts the names GetFile makes, in any letter case: "block12.blk" gives 12. Ten characters are
// the least: five in front, one digit and four for the ending. The number is set only when the
// result is true.
bool CmBlock::IsBlockFile(const NmFile::CmFile& file, uint32_t& number)
{
    const std::string name = file.GetName();
    if (name.size() < 10)
        return false;
    if (NmCommon::CompareNoCase(name.substr(0, 5).c_str(), "block") != 0 ||
        NmCommon::CompareNoCase(name.c_str() + name.size() - 4, ".blk") != 0)
        return false;
    const std::string digits = name.substr(5, name.size() - 9);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    // Refuses a part without digits, one with something after them, as in "block1a.blk", and
    // values above 4294967295, which do not fit the number.
    if (end == digits.c_str() || *end != '\0' || errno == ERANGE || value < 0 ||
        static_cast<unsigned long long>(value) > MaximumOffset)
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}

// Gives a separate stream and leaves m_stream and the counts alone; refusal is the message thrown
// if the block is open.
ImBlockFileStorage::input_stream_t CmBlock::OpenClosedForReading(const char* refusal)
{
    if (m_openCount > 0)
        ThrowIntegrity(QM_LOCATION, refusal, 1);
    ImBlockFileStorage::input_stream_t stream;
    m_storage.OpenBlockFileReadOnly(stream, m_columnType, m_number, m_settings);
    return stream;
}

// Walks from header to header and pushes an element for each record that fits, in file order. The
// first one that does not fit ends the walk without an error, and what was pushed before it stays;
// an invalid area or a failing read throws. The walk relies on a record starting at from.
void CmBlock::Scan(uint32_t from, uint32_t to, elements_t& elements)
{
    // Outside the try, so that the catch can name the file; still empty if getting the path
    // failed.
    std::string path;
    try
    {
        path = m_storage.GetBlockFile(m_number).GetPath();
        auto stream = OpenClosedForReading("Block file must be closed before it can be scanned!");
        if (from > to || to > stream->GetSize())
            ThrowIntegrity(QM_LOCATION, "Invalid scan area detected!", 1);
        // The area is read in windows of one buffer: a block file may be gigabytes long, and a
        // record longer than a window is passed over, since only the headers are checked.
        const uint64_t windowSize = std::min<uint64_t>(to - from, ScanWindowSize);
        const auto window = std::make_unique_for_overwrite<uint8_t[]>(windowSize);
        uint64_t windowStart = from;
        uint64_t windowEnd = from;
        // Both start at the default stamp, so the first record has to begin later than that.
        uint64_t previousBegin = NmTimeStamp::CmTimeStamp().GetTicks();
        uint64_t previousEnd = previousBegin;
        uint64_t pos = from;
        // Stops when less than a header is left, so each window read below holds at least one
        // whole header.
        while (pos < to && to - pos >= HeaderSize)
        {
            // The window is moved to pos whenever the header does not lie wholly inside it. In a
            // scan from 0, a record of 2000000 bytes at 1000000 puts pos at 3000000, and reading
            // resumes there without touching the data between.
            if (pos + HeaderSize > windowEnd)
            {
                windowStart = pos;
                windowEnd = pos + std::min<uint64_t>(windowSize, to - pos);
                stream->Seek(static_cast<int64_t>(pos), NmFile::ImSeekableStream::seek_begin);
                if (ReadUpTo(*stream, window.get(), windowEnd - windowStart) != windowEnd - windowStart)
                    throw NmFile::CmFileError(QM_LOCATION, "Error reading block file!", NmFile::FileErrorRead);
            }
            const SmRecordHeader header = HeaderAt(window.get() + (pos - windowStart));
            const uint64_t end = pos + StoredLength(header);
            // Records must follow each other in time: after one from 100 to 200 the next may begin
            // at 200, but after one that begins and ends at 200 only from 201 on. A record
            // reaching past the area ends the walk as well.
            if (header.m_end < header.m_begin || end > to || header.m_begin < previousEnd ||
                (previousBegin == previousEnd && header.m_begin == previousEnd))
                break;
            elements.push(SmSecondaryTableElement{header.m_begin, header.m_end, header.m_metaData, m_number,
                                                  static_cast<uint32_t>(pos), static_cast<uint32_t>(end),
                                                  header.m_subRecordCount});
            previousBegin = header.m_begin;
            previousEnd = header.m_end;
            pos = end;
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error scanning block file '" + path + "'!", 3, error);
    }
}

// Holds each element against the header at its offset; one from 1000 to 1500 needs a stored length
// of 500. Any difference, or a file that ends too early, gives false, while failing reads throw.
// An empty list gives true once the file could be opened.
bool CmBlock::HoldsRecords(const std::vector<SmSecondaryTableElement>& elements)
{
    std::string path;
    try
    {
        path = m_storage.GetBlockFile(m_number).GetPath();
        auto stream = OpenClosedForReading("Block file must be closed before its records can be checked!");
        for (const SmSecondaryTableElement& element : elements)
        {
            if (element.m_endOffset < element.m_startOffset || element.m_endOffset - element.m_startOffset < HeaderSize)
                return false;
            uint8_t bytes[HeaderSize];
            stream->Seek(element.m_startOffset, NmFile::ImSeekableStream::seek_begin);
            if (ReadUpTo(*stream, bytes, HeaderSize) != HeaderSize)
                return false;
            const SmRecordHeader header = HeaderAt(bytes);
            if (header.m_begin != element.m_begin || header.m_end != element.m_end ||
                header.m_metaData != element.m_metaData || header.m_subRecordCount != element.m_subRecordCount ||
                StoredLength(header) != element.m_endOffset - element.m_startOffset)
                return false;
        }
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error checking records of block file '" + path + "'!", 3, error);
    }
}

// Returns the new data size. A single stretch at the end is cut off by truncating the file, or by
// deleting it if nothing remains; then moves is empty and slice unchanged. Other removals rewrite
// the file through a temporary one, report where the kept stretches went and widen slice to cover
// their records.
uint32_t CmBlock::RemoveRecords(uint32_t dataSize, ranges_t ranges, std::list<SmBlockMove>& moves,
                                NmTimeStamp::CmTimeSlice& slice)
{
    Changed();
    try
    {
        if (m_openCount > 0)
            throw NmError::CmError(QM_LOCATION, "Block file: '" + m_storage.GetBlockFile(m_number).GetPath() +
                                                    "' must be closed before records can be removed from it!");
        moves.clear();
        std::vector<range_t> merged;
        for (const range_t& range : SmallestFirst(std::move(ranges)))
        {
            if (range.first > range.second || range.second > dataSize)
                ThrowIntegrity(QM_LOCATION, "Invalid record offsets specified!", 1);
            // The ranges come smallest first, so looking at the last merged one is enough: 100-200
            // and 200-300 become 100-300, while 100-200 and 150-250 are refused.
            if (!merged.empty() && range.first == merged.back().second)
                merged.back().second = range.second;
            else if (!merged.empty() && range.first < merged.back().second)
                ThrowIntegrity(QM_LOCATION, "Overlapping record offsets specified!", 1);
            else
                merged.push_back(range);
        }
        if (merged.empty())
            return dataSize;
        // Removing 800-1000 from 1000 bytes moves no record, so cutting the file to 800 is enough.
        if (merged.size() == 1 && merged.front().second == dataSize)
        {
            if (merged.front().first == 0)
            {
                m_storage.DeleteBlockFile(m_number, m_allocator);
                return 0;
            }
            m_storage.TruncateBlockFile(m_number, merged.front().first, m_allocator);
            return merged.front().first;
        }

        // Everything kept is read and checked before the rewrite begins; a data size beyond the
        // file (a damaged index) allocates no more than the file holds.
        // Left uninitialised: the read fills what is used.
        std::unique_ptr<uint8_t[]> buffer;
        uint64_t length = 0;
        {
            ImBlockFileStorage::input_stream_t input;
            m_storage.OpenBlockFileReadOnly(input, m_columnType, m_number, m_settings);
            const uint64_t wanted = std::min<uint64_t>(dataSize, input->GetSize());
            buffer = std::make_unique_for_overwrite<uint8_t[]>(std::max<uint64_t>(wanted, 1));
            input->Seek(0, NmFile::ImSeekableStream::seek_begin);
            length = ReadUpTo(*input, buffer.get(), wanted);
        }
        uint8_t* const bytes = buffer.get();
        // The gaps between the removed ranges: 1000 bytes without 100-300 and 500-600 keep 0-100,
        // 300-500 and 600-1000.
        std::vector<range_t> kept;
        uint32_t pos = 0;
        for (const range_t& range : merged)
        {
            if (pos != range.first)
                kept.emplace_back(pos, range.first);
            pos = range.second;
        }
        if (pos != dataSize)
            kept.emplace_back(pos, dataSize);
        // A copy, so that slice stays as it was if a later step throws. It only grows, even when
        // the outermost records are removed.
        NmTimeStamp::CmTimeSlice widened = slice;
        for (const range_t& stretch : kept)
        {
            uint64_t at = stretch.first;
            while (at < stretch.second)
            {
                // A file shorter than its data size is noticed here, while nothing has been
                // rewritten yet.
                if (stretch.second > length || stretch.second - at < HeaderSize)
                    ThrowIntegrity(QM_LOCATION, "Error scanning block file for moved records!", 1);
                const SmRecordHeader header = HeaderAt(bytes + at);
                const auto begin = NmTimeStamp::CmTimeStamp::FromTicks(header.m_begin);
                const auto end = NmTimeStamp::CmTimeStamp::FromTicks(header.m_end);
                if (begin < widened.GetBegin())
                    widened.SetBegin(begin);
                if (end > widened.GetEnd())
                    widened.SetEnd(end);
                at += StoredLength(header);
            }
            // The headers must lead exactly to the end of the stretch; overshooting it means that
            // a range does not end between two records or that a length is damaged.
            if (at != stretch.second)
                ThrowIntegrity(QM_LOCATION, "Error scanning block file for moved records!", 1);
        }

        // The kept stretches close up in the buffer, front to back (each moves towards the
        // start, over bytes already taken), and the file gets them in one write.
        std::list<SmBlockMove> newMoves;
        uint32_t written = 0;
        for (const range_t& stretch : kept)
        {
            // The last value is the distance moved to the front: in the example 0, 200 and 300,
            // with 700 bytes written in the end. Moving 600-1000 to 300-700 overlaps itself, hence
            // memmove.
            newMoves.push_back(SmBlockMove{stretch.first, stretch.second, stretch.first - written});
            if (written != stretch.first)
                std::memmove(bytes + written, bytes + stretch.first, stretch.second - stretch.first);
            written += stretch.second - stretch.first;
        }
        {
            // The block file stays untouched until the temporary one is completely written and
            // flushed; the scope ends this stream before the replacement.
            ImBlockFileStorage::output_stream_t output;
            m_storage.CreateTemporaryBlockFile(output, m_columnType, m_number, m_settings);
            WriteWhole(*output, bytes, written);
            output->Flush();
        }
        buffer.reset();
        m_storage.ReplaceBlockFileWithTemporary(m_number, written, m_allocator);
        // Handed out only after the replacement: if that throws, moves is empty and slice
        // unchanged.
        moves = std::move(newMoves);
        slice = widened;
        return written;
    }
    catch (const NmError::CmError& error)
    {
        throw CmBlockError(QM_LOCATION, "Error removing records!", 7, error);
    }
}
} // namespace NmDatabase
