/*
 * Turns an open mode and an access into standard library flags, then serves reads, writes and
 * positions through one iostream laid over the file buffer. Open comes first: the transfer and
 * position calls throw CmFileError while the buffer is closed. Past that check they clear the
 * stream's old state, make the call and turn a failed state or a negative position into an error.
 * ReadAt and WriteAt are composed of GetStreamOffset, Seek and the plain Read or Write, so they
 * move the shared position for a moment and then put it back.
 */
#include "Primitives/File/STLFileStream.h"

#include "Primitives/Common/Location.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"

#include "Platform/DebugOutput/DebugOutput.h"

#include <limits>

namespace NmFile
{
namespace
{
std::string Quote(const std::string& path)
{
    // The exclamation mark ends the message, so texts that go on after the path write the quotes
    // themselves.
    return "'" + path + "'!";
}
} // namespace

CmSTLFileStream::CmSTLFileStream(std::string path, open_mode_t openMode, const SmFileStreamOptions& options)
    : CmFileStreamBase(std::move(path), openMode, options)
{
}

CmSTLFileStream::~CmSTLFileStream()
{
    if (!IsOpen())
        return;
    // Closing hands the buffer to the system; bytes that Write accepted and the system then
    // refused (a full disk) are lost, so the loss is told rather than swallowed.
    if (!m_buffer.Close())
        NmPlatform::OutputDebugStringA(
            ("Failed to flush buffers to file '" + m_path + "' when closing it; written data is lost!\n").c_str());
}

void CmSTLFileStream::Open()
{
    const CmFile file(m_path);
    if (m_openMode == open_existing && file.GetStatus() != FileStatusFile)
        throw CmFileError(QM_LOCATION, "Failed to open file " + Quote(m_path), FileErrorOpen);
    const bool writing = m_options.m_access == access_write || m_options.m_access == access_read_write;
    std::ios_base::openmode flags;
    // `out` alone empties a file that exists. Adding `in` for open_existing keeps its content,
    // although the caller asked for write access only.
    if (m_options.m_access == access_write)
        flags = std::ios_base::out | std::ios_base::binary |
                (m_openMode == open_existing ? std::ios_base::in : std::ios_base::openmode());
    else if (m_options.m_access == access_read_write)
        flags = std::ios_base::in | std::ios_base::out | std::ios_base::binary;
    else
        flags = std::ios_base::in | std::ios_base::binary;
    if (m_openMode == open_create_new && writing)
    {
        // The flags used here have no way to say "only if new", so an existing file has to be
        // turned down before the open.
        if (file.GetStatus() == FileStatusFile)
            throw CmFileError(QM_LOCATION, "Failed to open file '" + m_path + "'. File already exists!", FileErrorOpen);
        // `in | out` without `trunc` opens only a file that is already there, so the new file is
        // made first. Write-only access needs no such step, since `out` creates the file.
        if (m_options.m_access == access_read_write)
            file.Touch();
    }
    if (m_openMode == open_create_always || m_openMode == open_truncate_existing)
        flags |= std::ios_base::trunc;
    if (m_options.m_initialSize != 0 && writing)
    {
        // Truncate works on a file by its path, so a missing one is created before it is sized.
        if (file.GetStatus() == FileStatusNone)
            file.Touch();
        file.Truncate(m_options.m_initialSize, 0);
        // Keeps the open below from emptying the file that was just sized, as `out` alone would.
        if (m_options.m_access == access_write)
            flags |= std::ios_base::in;
    }
    if (!m_buffer.Open(m_path, flags))
        throw CmFileError(QM_LOCATION, "Failed to open file " + Quote(m_path), FileErrorOpen);
}

uint64_t CmSTLFileStream::Read(void* buffer, uint64_t size, stream_mode_t)
{
    if (!IsOpen())
        throw CmFileError(QM_LOCATION, "Failed to read from file '" + m_path + "'! File has not been opened!",
                          FileErrorRead);
    // The stream counts in a signed type. A larger request is cut to its maximum instead of
    // turning negative in the cast, and the caller sees a short read.
    const auto limit = static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max());
    ClearState();
    m_stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size < limit ? size : limit));
    // Running into the end sets the fail bit together with the end bit, and that is a short read,
    // not an error: asking for 100 bytes with 30 left returns 30, and the next call returns 0.
    if ((m_stream.fail() || m_stream.bad()) && !m_stream.eof())
        throw CmFileError(QM_LOCATION, "Failed to read from file " + Quote(m_path), FileErrorRead);
    return static_cast<uint64_t>(m_stream.gcount());
}

uint64_t CmSTLFileStream::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    // The one position is borrowed and given back: with the stream at 10, a ReadAt of 50 bytes
    // from 100 ends at 150, and the seek back lets the next Read go on from 10.
    const uint64_t position = GetStreamOffset();
    Seek(static_cast<int64_t>(offset), seek_begin);
    uint64_t got = 0;
    try
    {
        got = Read(buffer, size, mode_default);
    }
    catch (const NmError::CmError&)
    {
        // A failed read must not leave the caller at the borrowed offset. Should this seek throw
        // as well, its error replaces the read's.
        Seek(static_cast<int64_t>(position), seek_begin);
        throw;
    }
    Seek(static_cast<int64_t>(position), seek_begin);
    return got;
}

uint64_t CmSTLFileStream::Write(const void* buffer, uint64_t size, stream_mode_t)
{
    if (!IsOpen())
        throw CmFileError(QM_LOCATION, "Failed to write to file '" + m_path + "'! File has not been opened!",
                          FileErrorWrite);
    ClearState();
    // tellp reports failure as -1, hence the test of the value here and again after the write.
    const std::streamoff before = m_stream.tellp();
    if (before < 0)
        throw CmFileError(QM_LOCATION, "Failed to write to file " + Quote(m_path), FileErrorWrite);
    m_stream.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(size));
    if (m_stream.fail() || m_stream.bad())
        throw CmFileError(QM_LOCATION, "Failed to write to file " + Quote(m_path), FileErrorWrite);
    const std::streamoff after = m_stream.tellp();
    if (after < 0)
        throw CmFileError(QM_LOCATION, "Failed to write to file " + Quote(m_path), FileErrorWrite);
    return static_cast<uint64_t>(after - before);
}

void CmSTLFileStream::WriteAt(uint64_t offset, const void* buffer, uint64_t size)
{
    const uint64_t position = GetStreamOffset();
    Seek(static_cast<int64_t>(offset), seek_begin);
    try
    {
        Write(buffer, size, mode_default);
    }
    catch (const NmError::CmError&)
    {
        // Restores the position before the error goes on, as ReadAt does.
        Seek(static_cast<int64_t>(position), seek_begin);
        throw;
    }
    Seek(static_cast<int64_t>(position), seek_begin);
}

void CmSTLFileStream::Flush()
{
    if (!IsOpen())
        throw CmFileError(QM_LOCATION, "Failed to write to file " + Quote(m_path), FileErrorWrite);
    ClearState();
    // Bytes that Write accepted into the buffer may be refused by the system only now, so success
    // of the earlier writes doesn't foretell success here.
    m_stream.flush();
    if (m_stream.bad() || m_stream.fail())
        throw CmFileError(QM_LOCATION, "Failed to flush buffers to file " + Quote(m_path), FileErrorFlush);
}

uint64_t CmSTLFileStream::GetSize()
{
    if (!IsOpen())
        throw CmFileError(QM_LOCATION, "Failed to get file length of '" + m_path + "'! File has not been opened!",
                          FileErrorFileSize);
    ClearState();
    const bool reading = m_options.m_access == access_read;
    // The length is found by going to the end and reading the position there, so the present
    // position is kept first. At 10 in a file of 500 bytes, `end` becomes 500 and the seeks below
    // return to 10.
    const std::streamoff position = reading ? m_stream.tellg() : m_stream.tellp();
    if (position < 0)
        throw CmFileError(QM_LOCATION, "Failed to get file length of " + Quote(m_path), FileErrorFileSize);
    if (reading)
        m_stream.seekg(0, std::ios_base::end);
    m_stream.seekp(0, std::ios_base::end);
    const std::streamoff end = m_stream.tellp();
    if (m_stream.fail() || end < 0)
        throw CmFileError(QM_LOCATION, "Failed to get file length of " + Quote(m_path), FileErrorFileSize);
    if (reading)
        m_stream.seekg(position);
    m_stream.seekp(position);
    // A failed return is an error even though the length is known, because the next transfer would
    // start at the wrong place.
    if (m_stream.fail())
        throw CmFileError(QM_LOCATION, "Failed to get file length of " + Quote(m_path), FileErrorFileSize);
    return static_cast<uint64_t>(end);
}

void CmSTLFileStream::Seek(int64_t offset, seek_origin_t origin)
{
    if (!IsOpen())
        throw CmFileError(QM_LOCATION, "Failed to seek file position in '" + m_path + "'! File has not been opened!",
                          FileErrorSeek);
    ClearState();
    const std::ios_base::seekdir direction = origin == seek_current ? std::ios_base::cur
                                             : origin == seek_end   ? std::ios_base::end
                                                                    : std::ios_base::beg;
    // Moving the read side is enough, as the buffer has one position for both directions. An
    // origin other than current or end counts from the start.
    m_stream.seekg(offset, direction);
    if (m_stream.fail())
    {
        ClearState();
        throw CmFileError(QM_LOCATION, "Failed to seek file position in " + Quote(m_path), FileErrorSeek);
    }
}

uint64_t CmSTLFileStream::GetStreamOffset()
{
    if (!IsOpen())
        throw CmFileError(QM_LOCATION,
                          "Failed to get file pointer position of '" + m_path + "'! File has not been opened!",
                          FileErrorPosition);
    // tellg answers -1 on a failed stream, and a read that met the end leaves it failed; without
    // clearing, ReadAt could not note its position after such a read.
    ClearState();
    const std::streamoff position = m_stream.tellg();
    if (position < 0)
        throw CmFileError(QM_LOCATION, "Failed to get file pointer position of " + Quote(m_path), FileErrorPosition);
    return static_cast<uint64_t>(position);
}
} // namespace NmFile
