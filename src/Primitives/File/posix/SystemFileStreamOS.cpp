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
    const uint64_t piece = std::min(chunk != 0 ? chunk : size, MaximumTransfer);
    char* next = static_cast<char*>(buffer);
    uint64_t remaining = size;
    while (remaining > 0)
    {
        uint32_t done = 0;
        if (!NmPlatform::ReadFile(handle, path, next, static_cast<uint32_t>(std::min(remaining, piece)), done))
        {
            // Asked only once a read failed: the question costs a system call on every read.
            const uint32_t failure = NmPlatform::GetLastError();
            const bool offline = retries > 0 && CmFileHelpersOS::IsOffline(handle, path);
            NmPlatform::SetLastError(failure);
            if (!offline)
                throw CmFileError(QM_LOCATION, "Failed to read from file '" + path + "'!", FileErrorRead,
                                  NmError::CmSystemError(QM_LOCATION, "ReadFile"));
            // The data is on its way from remote storage: wait, then ask again for the rest.
            NmPlatform::CmClock::Sleep(500);
            return (size - remaining) + ReadFromFile(handle, next, remaining, path, chunk, retries - 1);
        }
        if (done == 0)
            break;
        next += done;
        remaining -= done;
    }
    return size - remaining;
}
} // namespace NmFile
