#pragma once

#include "Database/ColumnStore/IndexImages.h"
#include "Database/ColumnStore/KeptCheckpoint.h"
#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Database/Records/ServerParameters.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Common/Error.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileStream.h"

#include "Platform/Clock/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace NmDatabase
{
// Runs `open` (a stream opening) until it succeeds; a failure is tried five more times, 200 ms
// apart, and the last one passes on.
template <class Open> auto OpenStreamWithRetry(const Open& open)
{
    constexpr uint32_t retries = 5;
    for (uint32_t retry = 0;; ++retry)
    {
        try
        {
            return open();
        }
        catch (const NmError::CmError&)
        {
            if (retry == retries)
                throw;
        }
        NmPlatform::CmClock::Sleep(200);
    }
}

// The protocol the primary, compound and secondary index files share. Each file ends in a
// four-byte marker: "OPEN" while a writer has it, "CLOS" after a clean close. The marker is the
// column's commit point, so it only ever follows bytes that are on the disk: a read/write load
// makes its "OPEN" durable before anything is appended, and the close writer makes the header and
// elements durable before it writes "CLOS". A file that does not end in "CLOS" is repaired.
class CmIndexFile
{
public:
    using input_t = NmCountedPtr::CmCountedPtrTSFast<NmFile::ImInputFileStream>;
    using stream_t = NmCountedPtr::CmCountedPtrTSFast<NmFile::ImFileStream>;

    static constexpr uint64_t MarkerSize = 4;
    static constexpr char OpenMarker[MarkerSize + 1] = "OPEN";
    static constexpr char ClosedMarker[MarkerSize + 1] = "CLOS";
    // Read-only loads of index files up to this size read the file whole with one call.
    static constexpr uint64_t SmallIndexBytes = 4096;

    // The path in quotes, as the messages name a file.
    static std::string Quoted(const NmFile::CmFile& file)
    {
        return std::string("'").append(file.GetPath()).append("'");
    }

    // Streams by the index settings; a failed opening is tried five more times, 200 ms apart. A
    // read-only stream's size is the file's length at the opening, unless it is to be kept: a
    // stream that outlives its read asks the system each time, as the file may have changed.
    static input_t OpenReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings, bool kept = false);
    static stream_t OpenReadWrite(const NmFile::CmFile& file, const SmServerParameters& settings);

    // All `size` bytes, or false when the file ended first. Read errors pass on (code 14).
    static bool ReadAll(NmFile::ImInputFileStream& stream, void* buffer, uint64_t size);
    // Whether the next four bytes are "CLOS".
    static bool ReadClosedMarker(NmFile::ImInputFileStream& stream);
    // Whether the last four bytes are "CLOS"; the second form for a caller that knows the size.
    static bool EndsClosed(NmFile::ImInputFileStream& stream);
    static bool EndsClosed(NmFile::ImInputFileStream& stream, uint64_t size);
    // The file's bytes read with one call when it is no larger than SmallIndexBytes; nothing for
    // a larger file or a short read, after which the stream stands at its start again.
    static std::optional<std::string> ReadSmall(NmFile::ImInputFileStream& stream, uint64_t size,
                                                uint64_t limit = SmallIndexBytes);

    // Throws CmFileError code 0 with `missingMessage` unless the file exists as a regular file.
    static void RequireFile(const NmFile::CmFile& file, const std::string& missingMessage);
    // False when nothing is there; CmFileError code 0 when something other than a file is.
    static bool ExistsAsFile(const NmFile::CmFile& file);
    // CmFileError code 6 "Error verifying file '...'. It has not been properly closed!".
    [[noreturn]] static void ThrowNotClosed(const NmFile::CmFile& file);

    // Makes a new file of `header` and "OPEN". When a write fails the file is deleted again and
    // CmFileError code 15 with the header's or the marker's message is thrown. Not synced: an
    // index that a power cut loses is repaired.
    static void Create(const NmFile::CmFile& file, const SmServerParameters& settings, const void* header,
                       uint64_t headerSize, const std::string& headerMessage, const std::string& markerMessage);
    // Replaces the end marker with "OPEN" and makes it durable; CmFileError code 15 with
    // `message` when it cannot.
    static void MarkOpen(NmFile::ImFileStream& stream, const std::string& message);
    // Writes the whole file, header, elements and "CLOS", each step only when the one before
    // reached the disk. Never throws: a failure leaves the file without "CLOS" and returns false.
    static bool WriteClosed(const NmFile::CmFile& file, const SmServerParameters& settings, const void* header,
                            uint64_t headerSize, const void* elements, uint64_t elementBytes) noexcept;

    // Writes the whole file, header, elements and "CLOS", in one write and one sync, while its
    // index stays open for writing (a checkpoint). Cheaper than WriteClosed and as safe only where
    // a torn file does no harm: the caller has nothing in flight that the file vouches for, so
    // that without a "CLOS" after a power cut a repair finds nothing unsynced to mistake. Syncs
    // the directory when asked (a file made since its name last reached the disk). A file kept
    // from the last checkpoint is overwritten in place when the new one is not shorter; a torn
    // overwrite mixes two checkpoints' fields, each vouched for when it was written. Never
    // throws; a failure releases the kept file.
    static bool WriteCheckpoint(const NmFile::CmFile& file, const SmServerParameters& settings, const void* header,
                                uint64_t headerSize, const void* elements, uint64_t elementBytes, bool syncDirectory,
                                SmKeptCheckpoint& kept) noexcept;

    // Reads an index's header and elements from the start of the file.
    using read_content_t = std::function<void(NmFile::ImInputFileStream&)>;
    // How a read/write load makes a missing index: `reset` empties what the caller holds, then
    // the file is made of `header` and "OPEN" (with these messages on failure) and charged.
    struct SmNewIndex
    {
        std::function<void()> reset;
        const void* header;
        uint64_t headerSize;
        std::string headerMessage;
        std::string markerMessage;
    };

    // The read-only load: the file must exist (else CmFileError code 0 with `missingMessage`),
    // its content is read and it must end in "CLOS". With `image`, bytes it holds stand for the
    // file, which is then not read; otherwise a small file's bytes are left in it.
    static void LoadReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings,
                             const std::string& missingMessage, const read_content_t& readContent,
                             CmIndexImages::image_t* image = nullptr);
    // The read/write load: a missing file is made; an index already open read/write changes
    // nothing; otherwise the content is read when nothing had the index open, the file must end
    // in "CLOS" and gets a durable "OPEN" in its place. A file just read that `isCheckpoint`
    // finds to be byte for byte the checkpoint of what was read stays as it is, closed, and
    // its folder is synced as that first checkpoint's would be: true then.
    static bool LoadReadWrite(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator,
                              const SmServerParameters& settings, uint64_t openCount, uint64_t readOnlyCount,
                              const SmNewIndex& newIndex, const read_content_t& readContent,
                              const std::function<bool()>& isCheckpoint = nullptr);

    // Deletes the file, tried five times 200 ms apart, and returns its size; 0 when absent.
    static uint64_t DeleteIfExists(const NmFile::CmFile& file);
    // The end-marker check: true exactly when the file ends in "CLOS". Any error:
    // CmDatabaseError (type 0) "Error verifying table file!". With `image` as for LoadReadOnly:
    // the bytes it holds are checked, or a small file is read whole and left in it.
    static bool Verify(const NmFile::CmFile& file, const SmServerParameters& settings,
                       CmIndexImages::image_t* image = nullptr);
};
} // namespace NmDatabase
