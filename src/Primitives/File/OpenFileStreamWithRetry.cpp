#include "Primitives/File/OpenFileStreamWithRetry.h"

#include "Platform/FileSystem/FileCalls.h"

#include <chrono>
#include <thread>

namespace NmFile
{
void OpenFileStreamWithRetry(const CmFile& file, std::ofstream& stream, std::ios_base::openmode mode, int32_t retries)
{
    const std::string path = file.GetPath();
    NmPlatform::OpenStream(stream, path, mode | std::ios_base::out);
    for (int32_t retry = 0; retry < retries && stream.fail(); ++retry)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stream.clear();
        NmPlatform::OpenStream(stream, path, mode | std::ios_base::out);
    }
}
} // namespace NmFile
