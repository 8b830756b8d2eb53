/*
 * Reads bytes from a descriptor as a series of bounded system reads, either at the descriptor's
 * own position or at a given offset. Both public functions go through one private routine, which
 * tells the two cases apart by a reserved offset value. When a read fails on an offline file, the
 * routine sleeps and calls itself for the unread rest with one retry fewer; other failures become
 * exceptions.
 */
#include "Primitives/File/posix/SystemFileStreamOS.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/posix/FileHelpersOS.h"

#include "Platform/Clock/Clock.h"
#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <algorithm>

namespace NmFile
{
CmSystemFileStreamOS::~CmSystemFileStreamOS() = default;

uint64_t CmSystemFileStreamOS::ReadFromFile(int handle, void* buffer, uint64_t size, const std::string& path,
                                            uint64_t chunk, uint64_t retries)
{
    return ReadPieces(handle, static_cast<char*>(buffer), size, AtPosition, path, chunk, retries);
}

uint64_t CmSystemFileStreamOS::ReadFromFileAt(int handle, void* buffer, uint64_t size, uint64_t offset,
                                              const std::string& path, uint64_t chunk, uint64_t retries)
{
    return ReadPieces(handle, static_cast<char*>(buffer), size, offset, path, chunk, retries);
}

uint64_t CmSystemFileStreamOS::ReadPieces(int handle, char* buffer, uint64_t size, uint64_t offset,
                                          const std::string& path, uint64_t chunk, uint64_t retries)
{
    // The cap keeps each request within the 32-bit count it is cast to. With size 10 and chunk 4
    // the loop asks for 4, 4 and 2 bytes.
    const uint64_t piece = std::min(chunk != 0 ? chunk : size, MaximumTransfer);
    char* next = buffer;
    uint64_t remaining = size;
    while (remaining > 0)
    {
        uint32_t done = 0;
        const auto requested = static_cast<uint32_t>(std::min(remaining, piece));
        const bool read = offset == AtPosition ? NmPlatform::ReadFile(handle, path, next, requested, done)
                                               : NmPlatform::ReadFileAt(handle, path, next, requested,
                                                                        offset + (size - remaining), done);
        if (!read)
        {
            // Asked only once a read failed: the question costs a system call on every read.
            const uint32_t failure = NmPlatform::GetLastError();
            const bool offline = retries > 0 && CmFileHelpersOS::IsOffline(handle, path);
            // The offline check may change the last error, so the read's own code is put back for
            // the exception below.
            NmPlatform::SetLastError(failure);
            if (!offline)
                throw CmFileError(QM_LOCATION, "Failed to read from file '" + path + "'!", FileErrorRead,
                                  NmError::CmSystemError(QM_LOCATION, "ReadFile"));
            // The data is on its way from remote storage: wait, then ask again for the rest.
            NmPlatform::CmClock::Sleep(500);
            // Bytes that arrived before the failure are kept: if 8 of 20 came from offset 100, the
            // nested call reads 12 from offset 108. Progress does not restore used retries.
            const uint64_t got = size - remaining;
            return got + ReadPieces(handle, next, remaining, offset == AtPosition ? AtPosition : offset + got, path,
                                    chunk, retries - 1);
        }
        // Zero bytes from a successful read mean the end of the file; a short read just goes round
        // again.
        if (done == 0)
            break;
        next += done;
        remaining -= done;
    }
    return size - remaining;
}
} // namespace NmFile
