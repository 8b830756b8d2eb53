// The file storages of a column bank: its index files and its block files.
#include "Database/ColumnStore/ColumnBank.h"

#include "Database/ColumnStore/ColumnFileNames.h"
#include "Database/ColumnStore/CompoundTableFile.h"
#include "Database/ColumnStore/IndexFile.h"
#include "Database/ColumnStore/PrimaryTableFile.h"
#include "Database/ColumnStore/SecondaryTableFile.h"
#include "Database/ColumnStore/posix/ColumnFiles.h"
#include "Database/Storage/DatabaseStorage.h"

#include <algorithm>
#include <exception>
#include <string>

namespace NmDatabase
{
namespace
{
// Used by both option sets that can read a block: the one from BlockStreamOptions and the one
// OpenBlockFileReadOnly builds itself. The write-only temporary stream takes no retry count.
constexpr uint64_t BlockReadRetries = 5;

// The settings hold one set of sizes per group of column types, not per type, so the type is
// mapped to its group first. The result refers into `settings` and lives no longer than it.
const SmServerParameters::SmBlockStreamSizes& StreamSizes(uint32_t columnType, const SmServerParameters& settings)
{
    return settings.m_blockStreamSizes[SmServerParameters::GroupOfColumnType(columnType)];
}

// `initialSize` is the length to reserve when the file is opened. Callers pass 0 to reserve
// nothing: for plain reads, and for creating or appending while preallocation is off.
NmFile::SmFileStreamOptions BlockStreamOptions(uint32_t columnType, const SmServerParameters& settings,
                                               NmFile::ImFileStream::access_t access, uint64_t initialSize)
{
    const auto& sizes = StreamSizes(columnType, settings);
    return {.m_implementation = NmFile::FileStreamSystem,
            .m_access = access,
            .m_readRetryCount = BlockReadRetries,
            .m_initialSize = initialSize,
            .m_writeChunkSize = sizes.m_blockWriteSize,
            .m_readChunkSize = sizes.m_blockReadSize};
}

// The file's bytes and length reach the disk.
void SyncFile(const NmFile::CmFile& file)
{
    // The sync runs over a stream of its own, so it also serves callers that hold no open stream,
    // such as a truncation by path. With open_existing a missing file is an error and is not
    // created.
    auto stream =
        file.OpenFileStream(NmFile::ImFileStream::open_existing, {.m_implementation = NmFile::FileStreamSystem,
                                                                  .m_access = NmFile::ImFileStream::access_read_write});
    stream->Flush();
}

using EmIndex = CmIndexImages::EmIndex;

// `read` with the image the column's images hold for the file, or that the read leaves for them
// when it is no larger than `largest`.
template <class Read>
auto WithImage(CmIndexImages& images, EmIndex index, uint32_t number, const Read& read,
               uint64_t largest = CmIndexFile::SmallIndexBytes)
{
    // Empty at first. Find may fill it from the kept images, otherwise `read` gets an empty image
    // that it can fill from the file.
    CmIndexImages::image_t image;
    const uint64_t ticket = images.Find(index, number, image);
    // Ticket 0 means images are not in use for this read, so `read` gets a null image and nothing
    // is kept afterwards.
    if (ticket == 0)
        return read(nullptr);
    // The result is held in a variable so that Keep can run after the read, which is why `read`
    // must return a value. If it throws, Keep is skipped and a failed read leaves no image behind.
    auto result = read(&image);
    images.Keep(ticket, index, number, image, largest);
    return result;
}

// The sizes are unsigned, so the larger is always the one subtracted from. From 100 to 60 bytes
// frees 40, from 60 to 100 charges 40, and equal sizes charge 0.
void FreeOrCharge(ImTimeSpaceAllocator& allocator, uint64_t oldSize, uint64_t newSize)
{
    if (oldSize > newSize)
        allocator.FreeFileSpace(oldSize - newSize);
    else
        allocator.AllocateFileSpace(newSize - oldSize);
}
} // namespace

NmFile::CmFile CmColumnBank::GetPrimaryTableFile()
{
    return NmFile::CmFile(m_directory.GetPath(), PrimaryIndexFileName);
}

NmFile::CmFile CmColumnBank::GetCompoundTableFile()
{
    return NmFile::CmFile(m_directory.GetPath(), CompoundIndexFileName);
}

NmFile::CmFile CmColumnBank::GetSecondaryTableFile(uint32_t number)
{
    // The number alone tells a column's secondary indexes apart. The same number is the key for
    // the index's kept stream and its image.
    return NmFile::CmFile(m_directory.GetPath(), NumberedFileName(SecondaryFilePrefix, number, SecondaryFileSuffix));
}

NmFile::CmFile CmColumnBank::GetBlockFile(uint32_t number)
{
    return NmFile::CmFile(m_directory.GetPath(), NumberedFileName(BlockFilePrefix, number, BlockFileSuffix));
}

NmFile::CmFile CmColumnBank::GetTemporaryBlockFile(uint32_t number)
{
    // The temporary file lies beside the block it will replace, under the block's full name plus a
    // further suffix. ReplaceBlockFileWithTemporary relies on finding it there by the same number.
    return NmFile::CmFile(m_directory.GetPath(),
                          NumberedFileName(BlockFilePrefix, number, BlockFileSuffix) + TemporaryBlockFileSuffix);
}

// Primary index.

void CmColumnBank::DeletePrimaryTableFile(ImTimeSpaceAllocator& allocator)
{
    // The images end before the file changes. Otherwise a later verify or load could be answered
    // from bytes the disk no longer holds.
    m_indexImages.Stop();
    // The delete is evaluated as the argument, so the bytes are given back only after it has
    // returned. A delete that throws frees nothing.
    allocator.FreeFileSpace(CmIndexFile::DeleteIfExists(GetPrimaryTableFile()));
}

bool CmColumnBank::VerifyPrimaryTableIntegrity(const SmServerParameters& settings)
{
    // A column has one primary index, so its image number is fixed at 0. While images are kept,
    // this check and a following read-only load can share one read of the file.
    return WithImage(m_indexImages, EmIndex::Primary, 0,
                     [&](CmIndexImages::image_t* image)
                     { return CmIndexFile::Verify(GetPrimaryTableFile(), settings, image); });
}

bool CmColumnBank::WritePrimaryTable(const SmServerParameters& settings, const SmPrimaryTableHeader& header,
                                     const std::vector<SmPrimaryTableElement>& elements)
{
    m_indexImages.Stop();
    // No allocator goes along, so this bank's used bytes are not changed here, in contrast to
    // WriteSecondaryTable.
    return CmPrimaryTableFile::Write(GetPrimaryTableFile(), settings, header, elements);
}

void CmColumnBank::LoadPrimaryTableReadOnly(const SmServerParameters& settings, SmPrimaryTableHeader& header,
                                            std::vector<SmPrimaryTableElement>& elements)
{
    WithImage(m_indexImages, EmIndex::Primary, 0,
              [&](CmIndexImages::image_t* image)
              {
                  CmPrimaryTableFile::LoadReadOnly(GetPrimaryTableFile(), settings, header, elements, image);
                  // The value is ignored; WithImage stores what the callback returns, so the
                  // callback cannot be void. The loaded data leaves through `header` and
                  // `elements`.
                  return true;
              });
}

void CmColumnBank::LoadPrimaryTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                             SmPrimaryTableHeader& header, std::vector<SmPrimaryTableElement>& elements,
                                             uint64_t openCount, uint64_t readOnlyCount)
{
    // A read-write load is handed the allocator and may change the file, so it counts as a change:
    // the images end first, and the load works on the file without one.
    m_indexImages.Stop();
    CmPrimaryTableFile::LoadReadWrite(GetPrimaryTableFile(), allocator, settings, header, elements, openCount,
                                      readOnlyCount);
}

// Compound index.

void CmColumnBank::DeleteCompoundTableFile(ImTimeSpaceAllocator& allocator)
{
    m_indexImages.Stop();
    allocator.FreeFileSpace(CmIndexFile::DeleteIfExists(GetCompoundTableFile()));
}

bool CmColumnBank::VerifyCompoundTableIntegrity(const SmServerParameters& settings)
{
    return WithImage(m_indexImages, EmIndex::Compound, 0,
                     [&](CmIndexImages::image_t* image)
                     { return CmIndexFile::Verify(GetCompoundTableFile(), settings, image); });
}

bool CmColumnBank::WriteCompoundTable(const SmServerParameters& settings, const SmCompoundTableHeader& header,
                                      const std::vector<SmCompoundTableElement>& elements)
{
    m_indexImages.Stop();
    return CmCompoundTableFile::Write(GetCompoundTableFile(), settings, header, elements);
}

bool CmColumnBank::WriteCompoundTableCheckpoint(const SmServerParameters& settings,
                                                const std::vector<SmCompoundTableElement>& elements, bool syncDirectory,
                                                SmKeptCheckpoint& kept)
{
    // A checkpoint changes the same compound index file that the images may cover, so it ends them
    // just as a full write does.
    m_indexImages.Stop();
    return CmCompoundTableFile::WriteCheckpoint(GetCompoundTableFile(), settings, elements, syncDirectory, kept);
}

void CmColumnBank::LoadCompoundTableReadOnly(const SmServerParameters& settings, SmCompoundTableHeader& header,
                                             std::vector<SmCompoundTableElement>& elements)
{
    WithImage(m_indexImages, EmIndex::Compound, 0,
              [&](CmIndexImages::image_t* image)
              {
                  // The compound loads take the column's directory, while verify, write and delete
                  // take the index file itself.
                  CmCompoundTableFile::LoadReadOnly(m_directory.GetPath(), settings, header, elements, image);
                  return true;
              });
}

bool CmColumnBank::LoadCompoundTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                              SmCompoundTableHeader& header,
                                              std::vector<SmCompoundTableElement>& elements, uint64_t openCount,
                                              uint64_t readOnlyCount, bool keepCheckpoint)
{
    m_indexImages.Stop();
    return CmCompoundTableFile::LoadReadWrite(m_directory.GetPath(), allocator, settings, header, elements, openCount,
                                              readOnlyCount, keepCheckpoint);
}

// Secondary indexes.

void CmColumnBank::DeleteSecondaryTableFile(ImTimeSpaceAllocator& allocator, uint32_t number)
{
    m_indexImages.Stop();
    // A stream kept open on a deleted file would go on reading the old bytes under POSIX. If the
    // number were used again, readers would get the former index, so the stream is dropped first.
    m_keptIndexes.Drop(number);
    allocator.FreeFileSpace(CmIndexFile::DeleteIfExists(GetSecondaryTableFile(number)));
}

// For a caller that already knows the index's size: the file is not measured, and exactly `size`
// is freed. It must therefore equal what was charged for the file, or the used bytes drift.
void CmColumnBank::DeleteReadSecondaryTableFile(ImTimeSpaceAllocator& allocator, uint32_t number, uint64_t size)
{
    m_indexImages.Stop();
    m_keptIndexes.Drop(number);
    CmDatabaseStorage::RemoveFileWithRetry(GetSecondaryTableFile(number));
    allocator.FreeFileSpace(size);
}

bool CmColumnBank::VerifySecondaryTableIntegrity(const SmServerParameters& settings, uint32_t number)
{
    // This check neither uses nor leaves an image, unlike those of the primary and compound
    // indexes, so a later load of the same index gains nothing from it.
    return CmSecondaryTableFile::Verify(GetSecondaryTableFile(number), settings);
}

// The element count is ignored; only `elements` is passed on. The interface hands over no
// allocator, so the bank passes itself and size changes are booked directly on it.
bool CmColumnBank::WriteSecondaryTable(const SmServerParameters& settings, uint32_t,
                                       const std::vector<SmSecondaryTableElement>& elements, uint32_t number)
{
    m_indexImages.Stop();
    m_keptIndexes.Drop(number);
    return CmSecondaryTableFile::Write(GetSecondaryTableFile(number), *this, settings, elements);
}

void CmColumnBank::LoadSecondaryTableReadOnly(const SmServerParameters& settings, uint32_t& elementCount,
                                              std::vector<SmSecondaryTableElement>& elements, uint32_t number)
{
    WithImage(m_indexImages, EmIndex::Secondary, number,
              [&](CmIndexImages::image_t* image)
              {
                  CmSecondaryTableFile::LoadReadOnly(GetSecondaryTableFile(number), settings, elementCount, elements,
                                                     image);
                  return true;
              });
}

void CmColumnBank::LoadSecondaryTableReadWrite(ImTimeSpaceAllocator& allocator, const SmServerParameters& settings,
                                               uint32_t& elementCount, std::vector<SmSecondaryTableElement>& elements,
                                               uint64_t openCount, uint64_t readOnlyCount, uint32_t number)
{
    m_indexImages.Stop();
    m_keptIndexes.Drop(number);
    CmSecondaryTableFile::LoadReadWrite(GetSecondaryTableFile(number), allocator, settings, elementCount, elements,
                                        openCount, readOnlyCount);
}

std::unique_ptr<CmSecondaryTableReader> CmColumnBank::OpenSecondaryTableReader(const SmServerParameters& settings,
                                                                               uint32_t number, bool keepWhole)
{
    // One limit serves two places: the reader gets it, and WithImage uses it as the largest image
    // worth keeping. Both must agree, so `keepWhole` is decided once here.
    const uint64_t whole = keepWhole ? CmSecondaryTableFile::WholeIndexBytes : CmIndexFile::SmallIndexBytes;
    return WithImage(
        m_indexImages, EmIndex::Secondary, number,
        [&](CmIndexImages::image_t* image)
        {
            return std::make_unique<CmSecondaryTableReader>(GetSecondaryTableFile(number), settings, m_keptIndexes,
                                                            number, image, whole);
        },
        whole);
}

// Block files.

uint32_t CmColumnBank::GetBlockFileStatus(uint32_t number)
{
    return GetBlockFile(number).GetStatus();
}

uint64_t CmColumnBank::GetPreallocationSize(uint32_t columnType, const SmServerParameters& settings)
{
    // Both callers take 0 as "reserve nothing": a new block then starts with no charge, and an
    // append leaves the file's length and charge alone.
    if (!settings.m_preallocateBlockFiles)
        return 0;
    return settings.m_blockPreallocationSize[SmServerParameters::GroupOfColumnType(columnType)];
}

bool CmColumnBank::BlockFileExists(uint32_t number)
{
    // Stricter than the test in DeleteBlockFileIfExists: here only a regular file counts, while
    // there any status other than none leads to a delete.
    return GetBlockFileStatus(number) == NmFile::FileStatusFile;
}

void CmColumnBank::DeleteBlockFileIfExists(uint32_t number, ImTimeSpaceAllocator& allocator)
{
    m_keptBlocks.Drop(number);
    if (GetBlockFileStatus(number) != NmFile::FileStatusNone)
        DeleteBlockFile(number, allocator);
}

void CmColumnBank::DeleteBlockFile(uint32_t number, ImTimeSpaceAllocator& allocator)
{
    m_keptBlocks.Drop(number);
    const NmFile::CmFile file = GetBlockFile(number);
    // The size has to be read while the file still exists. It includes a preallocated tail, which
    // was charged when the block was created or opened for append. The bytes are freed only after
    // the removal succeeds.
    const uint64_t size = file.GetSize();
    CmDatabaseStorage::RemoveFileWithRetry(file);
    allocator.FreeFileSpace(size);
}

uint64_t CmColumnBank::GetBlockFileSize(uint32_t number)
{
    return GetBlockFile(number).GetSize();
}

void CmColumnBank::CloseBlockFile(stream_t& stream, uint32_t number, uint64_t dataSize,
                                  const SmServerParameters& settings, ImTimeSpaceAllocator& allocator)
{
    m_keptBlocks.Drop(number);
    // The preallocated tail goes first, so that the one sync below carries the records' bytes
    // and the new length together. A failing cut keeps the tail; its records are intact.
    bool cut = false;
    // With truncation off, the preallocated tail stays in the file and stays charged; only the
    // flush and the release of the stream follow.
    if (settings.m_truncateBlockFiles)
    {
        try
        {
            const NmFile::CmFile file = GetBlockFile(number);
            // `dataSize` is the length the records need. A block of 64 MB that holds 10 MB of
            // records is cut to 10 MB and frees 54 MB; a file no longer than its data is left
            // alone.
            const uint64_t size = stream ? stream->GetSize() : file.GetSize();
            if (size > dataSize)
            {
                CmDatabaseStorage::RunWithRetry([&] { file.Truncate(dataSize, 0); }, nullptr);
                // Freed only once the cut has succeeded, so a file that kept its tail also keeps
                // the charge for it.
                allocator.FreeFileSpace(size - dataSize);
                cut = true;
            }
        }
        catch (const std::exception&)
        {
        }
    }
    // Without a stream there are no pending writes to flush, so only a new length needs a sync. A
    // failure here is swallowed, unlike the flush below, because no record bytes depend on it.
    if (!stream)
    {
        try
        {
            if (cut)
                SyncFile(GetBlockFile(number));
        }
        catch (const std::exception&)
        {
        }
        return;
    }
    try
    {
        // The records' bytes reach the disk before an index can vouch for them: a failure goes
        // to the closing writer, whose indexes then stay marked open for the next open to repair.
        stream->Flush();
    }
    catch (const std::exception&)
    {
        // The stream is given up on failure as well, so the caller is not left holding a stream
        // whose flush failed.
        stream.Release();
        throw;
    }
    stream.Release();
}

void CmColumnBank::TruncateBlockFile(uint32_t number, uint64_t newSize, ImTimeSpaceAllocator& allocator)
{
    m_keptBlocks.Drop(number);
    const NmFile::CmFile file = GetBlockFile(number);
    // Measured before the cut, since afterwards the old length is gone and the difference could
    // not be booked.
    const uint64_t size = file.GetSize();
    CmDatabaseStorage::RunWithRetry([&] { file.Truncate(newSize, 0); }, nullptr);
    FreeOrCharge(allocator, size, newSize);
    SyncFile(file);
}

void CmColumnBank::ReplaceBlockFileWithTemporary(uint32_t number, uint64_t newSize, ImTimeSpaceAllocator& allocator)
{
    // A kept stream would stay attached to the replaced file and go on reading the old records
    // after the new file has taken its name.
    m_keptBlocks.Drop(number);
    const NmFile::CmFile file = GetBlockFile(number);
    const NmFile::CmFile temporary = GetTemporaryBlockFile(number);
    // The old size must be read before the replacement, because the path names the new file from
    // then on.
    const uint64_t size = file.GetSize();
    // The kept records are on the disk before they replace the old file, and the new name is
    // durable before the caller rewrites the indexes over it: a power cut never leaves the
    // column without the block its indexes name.
    SyncFile(temporary);
    CmDatabaseStorage::RunWithRetry([&] { ReplaceFile(temporary.GetPath(), file.GetPath()); }, nullptr);
    SyncDirectory(m_directory.GetPath());
    // The temporary file was never charged, so `newSize` must be its length. Replacing a 100-byte
    // block by 70 kept bytes frees 30.
    FreeOrCharge(allocator, size, newSize);
}

void CmColumnBank::CreateBlockFile(stream_t& stream, uint32_t columnType, uint32_t number,
                                   const SmServerParameters& settings, ImTimeSpaceAllocator& allocator)
{
    m_keptBlocks.Drop(number);
    const NmFile::CmFile file = GetBlockFile(number);
    const uint64_t preallocation = GetPreallocationSize(columnType, settings);
    const auto options =
        BlockStreamOptions(columnType, settings, NmFile::ImFileStream::access_read_write, preallocation);
    // open_create_new refuses a block file that already exists, so a number in use cannot be
    // overwritten by mistake. The reserved bytes are charged only once the open has succeeded.
    auto opened =
        OpenStreamWithRetry([&] { return file.OpenFileStream(NmFile::ImFileStream::open_create_new, options); });
    allocator.AllocateFileSpace(preallocation);
    // The indexes will name this block; its name must outlive a power cut.
    SyncDirectory(m_directory.GetPath());
    // The caller's stream is set last, so it stays as it was when the open, the charge or the
    // directory sync throws.
    stream = std::move(opened);
}

void CmColumnBank::OpenBlockFileForAppend(stream_t& stream, uint32_t columnType, uint32_t number,
                                          const SmServerParameters& settings, ImTimeSpaceAllocator& allocator)
{
    m_keptBlocks.Drop(number);
    const NmFile::CmFile file = GetBlockFile(number);
    const uint64_t size = file.GetSize();
    const uint64_t preallocation = GetPreallocationSize(columnType, settings);
    // The block is grown back to the reserve but never shortened. With a reserve of 64 MB, a 10 MB
    // file opens at 64 MB and 54 MB are charged; an 80 MB file stays at 80 MB with no charge.
    // Without a reserve the length is 0, so the test below charges nothing.
    const uint64_t length = preallocation > 0 ? std::max(size, preallocation) : 0;
    const auto options = BlockStreamOptions(columnType, settings, NmFile::ImFileStream::access_read_write, length);
    stream = OpenStreamWithRetry([&] { return file.OpenFileStream(NmFile::ImFileStream::open_existing, options); });
    if (length > size)
        allocator.AllocateFileSpace(length - size);
}

void CmColumnBank::OpenBlockFileReadOnly(input_stream_t& stream, uint32_t columnType, uint32_t number,
                                         const SmServerParameters& settings)
{
    // This path opens a new input stream each time and leaves the kept ones alone; they are of
    // another stream type and belong to OpenBlockFileStream.
    const NmFile::CmFile file = GetBlockFile(number);
    const NmFile::SmInputFileStreamOptions options{.m_implementation = NmFile::FileStreamSystem,
                                                   .m_readRetryCount = BlockReadRetries,
                                                   .m_readChunkSize =
                                                       StreamSizes(columnType, settings).m_blockReadSize};
    stream = OpenStreamWithRetry([&] { return file.OpenInputFileStream(options); });
}

void CmColumnBank::OpenBlockFileStream(stream_t& stream, uint32_t columnType, uint32_t number,
                                       const SmServerParameters& settings)
{
    // The assignment in the condition is intended: a stream kept for this number is handed out and
    // no file is opened. It keeps the options it was opened with, so `columnType` and `settings`
    // matter only for a new one.
    if ((stream = m_keptBlocks.Take(number)))
        return;
    const NmFile::CmFile file = GetBlockFile(number);
    const auto options = BlockStreamOptions(columnType, settings, NmFile::ImFileStream::access_read, 0);
    stream = OpenStreamWithRetry([&] { return file.OpenFileStream(NmFile::ImFileStream::open_existing, options); });
}

void CmColumnBank::KeepBlockFileStream(stream_t& stream, uint32_t number)
{
    // The counterpart of OpenBlockFileStream. The stream must belong to block `number`, since the
    // next open for that number hands it out without checking which file it reads.
    m_keptBlocks.Keep(number, stream);
}

void CmColumnBank::ReleaseKeptStreams()
{
    // Images and both kinds of streams go together, so that every later read goes back to the
    // files.
    m_indexImages.Stop();
    m_keptBlocks.DropAll();
    m_keptIndexes.DropAll();
}

void CmColumnBank::CreateTemporaryBlockFile(output_stream_t& stream, uint32_t columnType, uint32_t number,
                                            const SmServerParameters& settings)
{
    // No allocator is involved: while a block is being rewritten only the old file counts as used,
    // and the difference is booked by ReplaceBlockFileWithTemporary. A temporary file left under
    // this name makes open_create_new fail.
    const NmFile::CmFile file = GetTemporaryBlockFile(number);
    const NmFile::SmOutputFileStreamOptions options{.m_implementation = NmFile::FileStreamSystem,
                                                    .m_initialSize = 0,
                                                    .m_writeChunkSize =
                                                        StreamSizes(columnType, settings).m_blockWriteSize};
    stream =
        OpenStreamWithRetry([&] { return file.OpenOutputFileStream(NmFile::ImFileStream::open_create_new, options); });
}
} // namespace NmDatabase
