/*
 * Makes one open and then up to `retries` more, so 3 means at most four opens and 600 ms of
 * waiting; zero or less leaves just the first.
 */
#include "Primitives/File/OpenFileStreamWithRetry.h"

#include "Platform/Clock/Clock.h"
#include "Platform/FileSystem/FileCalls.h"

namespace NmFile
{
void OpenFileStreamWithRetry(const CmFile& file, std::ofstream& stream, std::ios_base::openmode mode, int32_t retries)
{
    const std::string path = file.GetPath();
    NmPlatform::OpenStream(stream, path, mode | std::ios_base::out);
    for (int32_t retry = 0; retry < retries && stream.fail(); ++retry)
    {
        NmPlatform::CmClock::Sleep(200);
        // Drops the failed attempt's state, so the loop tests the new one.
        stream.clear();
        NmPlatform::OpenStream(stream, path, mode | std::ios_base::out);
    }
}
} // namespace NmFile
