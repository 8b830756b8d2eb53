/*
 * Carries out stream calls directly on a file handle, with the path passed along for error
 * messages. Open must succeed first, as it fills the handle the other methods use and, for a fixed
 * size, the length that GetSize returns. Write and WriteAt both end in WritePieces, which cuts the
 * data into chunks and counts bytes towards the next writeback hint. Reads go to the inherited
 * helpers with the chunk size and retry count of the options.
 */
#include "Primitives/File/SystemFileStream.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/posix/FileHelpersOS.h"

#include "Platform/FileSystem/FileCalls.h"

#include <algorithm>

namespace NmFile
{
CmSystemFileStream::CmSystemFileStream(std::string path, open_mode_t openMode, const SmFileStreamOptions& options)
    : CmFileStreamBase(std::move(path), openMode, options)
{
}

CmSystemFileStream::~CmSystemFileStream() = default;

void CmSystemFileStream::Open()
{
    // The opening's check of the file gives its length: a fixed size costs no call of its own.
    const bool fixed = m_options.m_sizeFixedAtOpen && m_options.m_access == access_read;
    CmFileHandle handle(CmFileHelpersOS::Open(m_path, m_openMode, m_options.m_access, fixed ? &m_openSize : nullptr));
    if (m_options.m_initialSize != 0 && (m_options.m_access == access_write || m_options.m_access == access_read_write))
    {
        // Reserving the growth makes a full volume show now rather than at some later write.
        if (m_options.m_initialSize > CmFileHelpersOS::GetSize(handle.Get(), m_path) &&
            !NmPlatform::AllocateFile(handle.Get(), m_path, m_options.m_initialSize))
            throw CmFileError(QM_LOCATION, "Failed to reserve space for file '" + m_path + "'!", FileErrorSetLength,
                              NmError::CmSystemError(QM_LOCATION, "SetFileValidData"));
        // Applies to longer files too: one of 500 bytes with an initial size of 200 is cut to 200,
        // while the reservation above is made only for growth.
        CmFileHelpersOS::SetSize(handle.Get(), m_path, m_options.m_initialSize);
        CmFileHelpersOS::Seek(handle.Get(), m_path, 0, seek_begin);
    }
    // The member takes the handle last, so a throw while reserving or sizing leaves it as it was.
    m_handle = std::move(handle);
}

uint64_t CmSystemFileStream::Read(void* buffer, uint64_t size, stream_mode_t)
{
    return ReadFromFile(m_handle.Get(), buffer, size, m_path, m_options.m_readChunkSize, m_options.m_readRetryCount);
}

uint64_t CmSystemFileStream::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    return ReadFromFileAt(m_handle.Get(), buffer, size, offset, m_path, m_options.m_readChunkSize,
                          m_options.m_readRetryCount);
}

uint64_t CmSystemFileStream::Write(const void* buffer, uint64_t size, stream_mode_t)
{
    WritePieces(buffer, size, AtPosition);
    // WritePieces throws unless every byte was written, so the full size is the only possible
    // result.
    return size;
}

void CmSystemFileStream::WriteAt(uint64_t offset, const void* buffer, uint64_t size)
{
    WritePieces(buffer, size, offset);
}

void CmSystemFileStream::WritePieces(const void* buffer, uint64_t size, uint64_t offset)
{
    // A chunk size of 0 sets no limit of its own, but MaximumTransfer still holds. Ten bytes with
    // a chunk size of 4 go out as 4, 4 and 2. A size of 0 skips the loop and makes no system call.
    const uint64_t piece =
        std::min(m_options.m_writeChunkSize != 0 ? m_options.m_writeChunkSize : size, MaximumTransfer);
    const char* next = static_cast<const char*>(buffer);
    for (uint64_t remaining = size; remaining > 0;)
    {
        const uint32_t requested = static_cast<uint32_t>(std::min(remaining, piece));
        uint32_t done = 0;
        // For a positioned write, `size - remaining` is what has already gone out: the three
        // pieces of that example land at `offset`, `offset + 4` and `offset + 8`.
        const bool written = offset == AtPosition ? NmPlatform::WriteFile(m_handle.Get(), m_path, next, requested, done)
                                                  : NmPlatform::WriteFileAt(m_handle.Get(), m_path, next, requested,
                                                                            offset + (size - remaining), done);
        if (!written)
            throw CmFileError(QM_LOCATION, "Failed to write to file '" + m_path + "'!", FileErrorWrite,
                              NmError::CmSystemError(QM_LOCATION, "WriteFile"));
        // A short transfer is reported, not continued. Pieces written before it stay in the file,
        // so after an error the range may be partly new.
        if (done != requested)
            throw CmFileError(QM_LOCATION,
                              "Wrote " + std::to_string(done) + " bytes to file '" + m_path +
                                  "' which differs from bytes requested (" + std::to_string(requested) + ")",
                              FileErrorWrite);
        next += done;
        remaining -= done;
    }
    // Counts across calls, and only those that completed. With a threshold of 100 and writes of
    // 60, the hint follows the second write at 120, and counting restarts from 0, not 20.
    m_notHinted += size;
    if (m_options.m_writebackEvery != 0 && m_notHinted >= m_options.m_writebackEvery)
    {
        NmPlatform::StartWriteback(m_handle.Get(), m_path);
        m_notHinted = 0;
    }
}

void CmSystemFileStream::Flush()
{
    CmFileHelpersOS::Flush(m_handle.Get(), m_path);
}

uint64_t CmSystemFileStream::GetSize()
{
    // Same condition as in Open, which filled m_openSize only in this case; the two must change
    // together.
    if (m_options.m_sizeFixedAtOpen && m_options.m_access == access_read)
        return m_openSize;
    return CmFileHelpersOS::GetSize(m_handle.Get(), m_path);
}

void CmSystemFileStream::Seek(int64_t offset, seek_origin_t origin)
{
    CmFileHelpersOS::Seek(m_handle.Get(), m_path, offset, origin);
}

uint64_t CmSystemFileStream::GetStreamOffset()
{
    return CmFileHelpersOS::GetPosition(m_handle.Get(), m_path);
}
} // namespace NmFile
