/*
 * Gives the index files of a column their common load, create and write steps around a marker at
 * the end of the file. A load parses the content and demands "CLOS" behind it. A read/write load
 * then overwrites that marker with "OPEN", so a crash before the next close leaves a file that is
 * seen as unclosed. The writers replace the whole content and end it with "CLOS", either in two
 * synced steps or as one checkpoint write. Read-only loads and checks can share bytes through an
 * image, which spares a second read of the file.
 */
#include "Database/ColumnStore/IndexFile.h"

#include "Database/ColumnStore/IndexCloseScope.h"
#include "Database/ColumnStore/IndexFileImage.h"

#include "Database/ColumnStore/posix/ColumnFiles.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"

#include "Platform/Clock/Clock.h"

#include <cstring>
#include <exception>
#include <string>
#include <utility>

namespace NmDatabase
{
namespace
{
constexpr uint64_t ReadRetries = 5;
// The mode decides what becomes of an existing file: Create asks for a new one, while the closing
// writers start again from an empty file.
NmCountedPtr::CmCountedPtrTSFast<NmFile::ImOutputFileStream> OpenForWriting(const NmFile::CmFile& file,
                                                                            NmFile::ImFileStream::open_mode_t mode,
                                                                            const SmServerParameters& settings)
{
    const NmFile::SmOutputFileStreamOptions options{.m_implementation = NmFile::FileStreamSystem,
                                                    .m_initialSize = 0,
                                                    .m_writeChunkSize = settings.m_indexWriteSize};
    return OpenStreamWithRetry([&] { return file.OpenOutputFileStream(mode, options); });
}
} // namespace

// With `kept` the size is not declared fixed, since a file that is held open may change its length
// after the opening.
CmIndexFile::input_t CmIndexFile::OpenReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings,
                                               bool kept)
{
    // An index is read only while nobody writes it: the length seen at the opening holds for the
    // read that follows it.
    const NmFile::SmInputFileStreamOptions options{.m_implementation = NmFile::FileStreamSystem,
                                                   .m_readRetryCount = ReadRetries,
                                                   .m_readChunkSize = settings.m_indexReadSize,
                                                   .m_sizeFixedAtOpen = !kept};
    return OpenStreamWithRetry([&] { return file.OpenInputFileStream(options); });
}

CmIndexFile::stream_t CmIndexFile::OpenReadWrite(const NmFile::CmFile& file, const SmServerParameters& settings)
{
    const NmFile::SmFileStreamOptions options{.m_implementation = NmFile::FileStreamSystem,
                                              .m_access = NmFile::ImFileStream::access_read_write,
                                              .m_readRetryCount = ReadRetries,
                                              .m_initialSize = 0,
                                              .m_writeChunkSize = settings.m_indexWriteSize,
                                              .m_readChunkSize = settings.m_indexReadSize};
    return OpenStreamWithRetry([&] { return file.OpenFileStream(NmFile::ImFileStream::open_existing, options); });
}

// A short read, as from a truncated file, counts as failure. A size of zero succeeds without
// touching the stream, so an index without elements needs no special case.
bool CmIndexFile::ReadAll(NmFile::ImInputFileStream& stream, void* buffer, uint64_t size)
{
    return size == 0 || stream.Read(buffer, size, NmCommon::ImStreamTypes::mode_default) == size;
}

// Reads at the current position, so it belongs directly after the content. That also ties the
// element count to the bytes: a wrong count puts the read at another place than the marker.
// EndsClosed looks at the last bytes instead, whatever the position.
bool CmIndexFile::ReadClosedMarker(NmFile::ImInputFileStream& stream)
{
    char marker[MarkerSize] = {};
    return ReadAll(stream, marker, MarkerSize) && std::memcmp(marker, ClosedMarker, MarkerSize) == 0;
}

bool CmIndexFile::EndsClosed(NmFile::ImInputFileStream& stream)
{
    return EndsClosed(stream, stream.GetSize());
}

bool CmIndexFile::EndsClosed(NmFile::ImInputFileStream& stream, uint64_t size)
{
    // A file shorter than the marker is not closed. Without this test the unsigned subtraction
    // below would wrap round to a huge offset.
    if (size < MarkerSize)
        return false;
    char marker[MarkerSize] = {};
    return stream.ReadAt(size - MarkerSize, marker, MarkerSize) == MarkerSize &&
           std::memcmp(marker, ClosedMarker, MarkerSize) == 0;
}

void CmIndexFile::RequireFile(const NmFile::CmFile& file, const std::string& missingMessage)
{
    if (file.GetStatus() != NmFile::FileStatusFile)
        throw NmFile::CmFileError(QM_LOCATION, missingMessage, NmFile::FileErrorWrongKind);
}

// Only absence gives false. Another kind of entry under the name throws, so a caller does not take
// it for a missing index and go on to create or delete it.
bool CmIndexFile::ExistsAsFile(const NmFile::CmFile& file)
{
    const uint32_t status = file.GetStatus();
    if (status == NmFile::FileStatusNone)
        return false;
    if (status != NmFile::FileStatusFile)
        throw NmFile::CmFileError(QM_LOCATION, "'" + file.GetPath() + "' exist but is not a regular file!",
                                  NmFile::FileErrorWrongKind);
    return true;
}

void CmIndexFile::ThrowNotClosed(const NmFile::CmFile& file)
{
    throw NmFile::CmFileError(QM_LOCATION,
                              "Error verifying file '" + file.GetPath() + "'. It has not been properly closed!",
                              NmFile::FileErrorOpen);
}

// The new file is open for writing from the start: the header is followed by "OPEN", and only a
// later close or checkpoint puts "CLOS" behind the content.
void CmIndexFile::Create(const NmFile::CmFile& file, const SmServerParameters& settings, const void* header,
                         uint64_t headerSize, const std::string& headerMessage, const std::string& markerMessage)
{
    // Announced before the file is made, so that the next close syncs the folder even if the
    // creation fails halfway.
    CmIndexCloseScope::NameChanged(file.GetDirectoryPath());
    auto stream = OpenForWriting(file, NmFile::ImFileStream::open_create_new, settings);
    const auto writeOrUndo = [&](const void* bytes, uint64_t size, const std::string& message)
    {
        try
        {
            stream->Write(bytes, size, NmCommon::ImStreamTypes::mode_default);
        }
        catch (const NmError::CmError& error)
        {
            // A half-made index must not stay behind: its absence is what makes it new again.
            stream.Release();
            // A failed removal is swallowed, so that the caller gets the write error that led to
            // it.
            try
            {
                CmDatabaseStorage::RemoveFileWithRetry(file);
            }
            catch (const NmError::CmError&)
            {
            }
            throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorWrite, error);
        }
    };
    writeOrUndo(header, headerSize, headerMessage);
    writeOrUndo(OpenMarker, MarkerSize, markerMessage);
}

// Overwrites the marker in place and leaves the length as it was: in a "cindex.idx" of two
// elements, 60 bytes, it writes bytes 56 to 59. The file must already end in a marker, which
// LoadReadWrite checks first, or the last bytes of content would be lost.
void CmIndexFile::MarkOpen(NmFile::ImFileStream& stream, const std::string& message)
{
    try
    {
        stream.Seek(-static_cast<int64_t>(MarkerSize), NmFile::ImSeekableStream::seek_end);
        stream.Write(OpenMarker, MarkerSize, NmCommon::ImStreamTypes::mode_default);
        // Until "OPEN" is on the disk, a power cut would bring back the old "CLOS" file and
        // hide whatever is appended from now on from the repair.
        stream.Flush();
    }
    catch (const NmError::CmError& error)
    {
        throw NmFile::CmFileError(QM_LOCATION, message, NmFile::FileErrorWrite, error);
    }
}

// Replaces the whole file. True means that content, marker and file name are durable; a failure is
// reported as false and not thrown.
bool CmIndexFile::WriteClosed(const NmFile::CmFile& file, const SmServerParameters& settings, const void* header,
                              uint64_t headerSize, const void* elements, uint64_t elementBytes) noexcept
{
    try
    {
        // Asked before the opening, which creates the file and would hide that the name is new.
        // Writing over an existing file changes no name, so within a scope the folder sync can be
        // left out.
        if (!ExistsAsFile(file))
            CmIndexCloseScope::NameChanged(file.GetDirectoryPath());
        auto stream = OpenForWriting(file, NmFile::ImFileStream::open_create_always, settings);
        stream->Write(header, headerSize, NmCommon::ImStreamTypes::mode_default);
        if (elementBytes != 0)
            stream->Write(elements, elementBytes, NmCommon::ImStreamTypes::mode_default);
        // "CLOS" vouches for the bytes before it, so they reach the disk first.
        stream->Flush();
        stream->Write(ClosedMarker, MarkerSize, NmCommon::ImStreamTypes::mode_default);
        stream->Flush();
        stream.Release();
        // The file may have been created since the directory last reached the disk.
        CmIndexCloseScope::SyncFolderAfterClose(file.GetDirectoryPath());
        return true;
    }
    catch (const std::exception&)
    {
        // The file is left without "CLOS"; the next read/write load reports it and the column
        // is repaired.
        return false;
    }
}

bool CmIndexFile::WriteCheckpoint(const NmFile::CmFile& file, const SmServerParameters& settings, const void* header,
                                  uint64_t headerSize, const void* elements, uint64_t elementBytes, bool syncDirectory,
                                  SmKeptCheckpoint& kept) noexcept
{
    try
    {
        // Content and marker are gathered in one buffer, so the checkpoint takes one write and one
        // sync where WriteClosed takes several.
        std::string bytes(static_cast<const char*>(header), headerSize);
        if (elementBytes != 0)
            bytes.append(static_cast<const char*>(elements), elementBytes);
        bytes.append(ClosedMarker, MarkerSize);
        // A shorter checkpoint would leave the old tail behind the new marker.
        if (!kept.m_stream || bytes.size() < kept.m_length)
        {
            kept.Release();
            kept.m_stream = OpenForWriting(file, NmFile::ImFileStream::open_create_always, settings);
        }
        // The length stays zero during the write and is set again only after the flush, so it
        // describes bytes that reached the disk.
        kept.m_length = 0;
        // At the start whatever the position: a kept file costs no seek.
        kept.m_stream->WriteAt(0, bytes.data(), bytes.size());
        kept.m_stream->Flush();
        kept.m_length = bytes.size();
        if (syncDirectory)
            SyncDirectory(file.GetDirectoryPath());
        return true;
    }
    catch (const std::exception&)
    {
        // After a failure the file's content is in doubt. Giving up the stream makes the next
        // checkpoint start from an emptied file.
        kept.Release();
        return false;
    }
}

// No value means that the caller goes on with the stream itself: either the file exceeds `limit`
// and nothing was read, or the read came back short.
std::optional<std::string> CmIndexFile::ReadSmall(NmFile::ImInputFileStream& stream, uint64_t size, uint64_t limit)
{
    if (size > limit)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (stream.ReadAt(0, bytes.data(), size) == size)
        return bytes;
    // The parser that follows reads on from the current position, so it must find the stream at
    // its start.
    stream.Seek(0, NmFile::ImSeekableStream::seek_begin);
    return std::nullopt;
}

// Takes the bytes from the first source that has them: a filled image, a small file read whole, or
// the stream. The marker is read right after the content, so `readContent` must consume exactly
// the header and the elements. What it has loaded counts only if this call returns without
// throwing.
void CmIndexFile::LoadReadOnly(const NmFile::CmFile& file, const SmServerParameters& settings,
                               const std::string& missingMessage, const read_content_t& readContent,
                               CmIndexImages::image_t* image)
{
    const auto readImage = [&](CmIndexImages::image_t bytes)
    {
        CmIndexFileImage parsed(std::move(bytes), file.GetPath());
        readContent(parsed);
        if (!ReadClosedMarker(parsed))
            ThrowNotClosed(file);
    };
    // A filled image stands in for the file, which is then not even looked for. An empty one may
    // be filled below for later callers.
    if (image != nullptr && *image)
    {
        readImage(*image);
        return;
    }
    RequireFile(file, missingMessage);
    auto stream = OpenReadOnly(file, settings);
    // A small index is read with one call and parsed from memory, as it would be from the file.
    if (std::optional<std::string> bytes = ReadSmall(*stream, stream->GetSize()))
    {
        stream.Release();
        auto shared = std::make_shared<const std::string>(std::move(*bytes));
        // Stored before the parsing, so the image stays filled even when the content or the marker
        // is then refused.
        if (image != nullptr)
            *image = shared;
        readImage(std::move(shared));
        return;
    }
    readContent(*stream);
    if (!ReadClosedMarker(*stream))
        ThrowNotClosed(file);
}

// The counts tell how far the index is already in use. With `openCount` 0 the content is read and
// the file marked open. When all opens so far are read-only, say 2 of 2, the content is not read
// again and only the marker changes. With 3 opens and 2 of them read-only, a writer has marked the
// file already and nothing is done. True is returned only for a kept checkpoint.
bool CmIndexFile::LoadReadWrite(const NmFile::CmFile& file, ImTimeSpaceAllocator& allocator,
                                const SmServerParameters& settings, uint64_t openCount, uint64_t readOnlyCount,
                                const SmNewIndex& newIndex, const read_content_t& readContent,
                                const std::function<bool()>& isCheckpoint)
{
    if (!ExistsAsFile(file))
    {
        // Comes before Create, which takes the header bytes through `newIndex.header` and so
        // writes them as the reset leaves them.
        newIndex.reset();
        Create(file, settings, newIndex.header, newIndex.headerSize, newIndex.headerMessage, newIndex.markerMessage);
        // Accounted for only once the file exists; a header of 8 bytes takes 12 with its marker.
        allocator.AllocateFileSpace(newIndex.headerSize + MarkerSize);
        return false;
    }
    if (openCount > 0 && openCount != readOnlyCount)
        return false;
    auto stream = OpenReadWrite(file, settings);
    if (openCount == 0)
        readContent(*stream);
    // Looks at the end of the file and not at the position, because with earlier readers the
    // content was not read here and the stream still stands at its start.
    if (!EndsClosed(*stream))
        ThrowNotClosed(file);
    // Asked only after the content was read in this call and "CLOS" was found, so the answer
    // concerns a complete file.
    if (openCount == 0 && isCheckpoint && isCheckpoint())
    {
        // "OPEN" and then the same bytes closed again would leave the disk as it is now.
        stream.Release();
        // A checkpoint can be written without a folder sync, so the file's name is made durable
        // before the file is relied on as it stands.
        SyncDirectory(file.GetDirectoryPath());
        return true;
    }
    MarkOpen(*stream, newIndex.markerMessage);
    return false;
}

// Returns the bytes that the removal freed, 0 when there was no file. The size has to be taken
// while the file still exists.
uint64_t CmIndexFile::DeleteIfExists(const NmFile::CmFile& file)
{
    if (!ExistsAsFile(file))
        return 0;
    const uint64_t size = file.GetSize();
    CmIndexCloseScope::NameChanged(file.GetDirectoryPath());
    CmDatabaseStorage::RemoveFileWithRetry(file);
    return size;
}

// Checks the marker alone and not the content. False means that the file was read and is not
// closed; a file that cannot be opened or read raises CmDatabaseError with the cause attached.
bool CmIndexFile::Verify(const NmFile::CmFile& file, const SmServerParameters& settings, CmIndexImages::image_t* image)
{
    // The bytes read before are checked as the file would be.
    const auto endsClosed = [&](const CmIndexImages::image_t& bytes)
    {
        CmIndexFileImage parsed(bytes, file.GetPath());
        return EndsClosed(parsed);
    };
    if (image != nullptr && *image)
        return endsClosed(*image);
    try
    {
        auto stream = OpenReadOnly(file, settings);
        if (image == nullptr)
            return EndsClosed(*stream);
        const uint64_t size = stream->GetSize();
        // Read whole, a small file answers the check and the load that follows with one read.
        std::optional<std::string> bytes = ReadSmall(*stream, size);
        // A file that was not read whole leaves the image empty, and a later load goes to the disk
        // itself.
        if (!bytes)
            return EndsClosed(*stream, size);
        *image = std::make_shared<const std::string>(std::move(*bytes));
        return endsClosed(*image);
    }
    catch (const NmError::CmError& error)
    {
        throw CmDatabaseError(QM_LOCATION, "Error verifying table file!", 0, error);
    }
}
} // namespace NmDatabase
