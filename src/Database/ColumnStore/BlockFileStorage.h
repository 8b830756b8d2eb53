#pragma once

#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileStream.h"
#include "Primitives/File/InputFileStream.h"
#include "Primitives/File/OutputFileStream.h"

#include <cstdint>

namespace NmDatabase
{
// The column bank's operations on its block files "block" N ".blk" and their rewrite twins
// "block" N ".blk,tmp". Each stream operation fills or empties the caller's stream holder. Every
// byte a block file gains or loses is charged to or freed from the allocator. Deleting, cutting
// and renaming are tried five times, 200 ms apart.
class ImBlockFileStorage
{
public:
    using stream_t = NmCountedPtr::CmCountedPtrTSFast<NmFile::ImFileStream>;
    using input_stream_t = NmCountedPtr::CmCountedPtrTSFast<NmFile::ImInputFileStream>;
    using output_stream_t = NmCountedPtr::CmCountedPtrTSFast<NmFile::ImOutputFileStream>;

    // The file layer's existence state: 0 absent, 1 a file, other values other kinds of entry.
    virtual uint32_t GetBlockFileStatus(uint32_t number) = 0;
    // 0 without preallocation, else the size of the column type's group.
    virtual uint64_t GetPreallocationSize(uint32_t columnType, const SmServerParameters& settings) = 0;
    virtual bool BlockFileExists(uint32_t number) = 0;
    virtual NmFile::CmFile GetBlockFile(uint32_t number) = 0;
    virtual void DeleteBlockFileIfExists(uint32_t number, ImTimeSpaceAllocator& allocator) = 0;
    virtual void DeleteBlockFile(uint32_t number, ImTimeSpaceAllocator& allocator) = 0;
    virtual uint64_t GetBlockFileSize(uint32_t number) = 0;
    // Closes the stream; with truncation on, cuts the file to `dataSize` and frees the rest.
    // The file's bytes and length reach the disk in one sync before it returns; when they
    // cannot, the stream is let go and the failure passes to the caller. A failing truncation is
    // not reported.
    virtual void CloseBlockFile(stream_t& stream, uint32_t number, uint64_t dataSize,
                                const SmServerParameters& settings, ImTimeSpaceAllocator& allocator) = 0;
    // Cuts the file to `newSize`, durably, and frees what it lost.
    virtual void TruncateBlockFile(uint32_t number, uint64_t newSize, ImTimeSpaceAllocator& allocator) = 0;
    // The rewritten twin takes the block file's place in one durable step: a power cut leaves
    // the old file or the new one, never neither. Frees the old size minus `newSize`.
    virtual void ReplaceBlockFileWithTemporary(uint32_t number, uint64_t newSize, ImTimeSpaceAllocator& allocator) = 0;
    // A new file open for reading and writing; with preallocation its space is reserved now, so
    // a full disk shows here rather than in the middle of a record.
    virtual void CreateBlockFile(stream_t& stream, uint32_t columnType, uint32_t number,
                                 const SmServerParameters& settings, ImTimeSpaceAllocator& allocator) = 0;
    virtual void OpenBlockFileForAppend(stream_t& stream, uint32_t columnType, uint32_t number,
                                        const SmServerParameters& settings, ImTimeSpaceAllocator& allocator) = 0;
    virtual void OpenBlockFileReadOnly(input_stream_t& stream, uint32_t columnType, uint32_t number,
                                       const SmServerParameters& settings) = 0;
    virtual void OpenBlockFileStream(stream_t& stream, uint32_t columnType, uint32_t number,
                                     const SmServerParameters& settings) = 0;
    virtual void CreateTemporaryBlockFile(output_stream_t& stream, uint32_t columnType, uint32_t number,
                                          const SmServerParameters& settings) = 0;
    // Lets go of a stream of OpenBlockFileStream that nobody reads any more; the storage may keep
    // it open for the next OpenBlockFileStream of the same file, until the file changes.
    virtual void KeepBlockFileStream(stream_t& stream, uint32_t number)
    {
        (void)number;
        stream.Release();
    }
    virtual ~ImBlockFileStorage() = default;
};
} // namespace NmDatabase
