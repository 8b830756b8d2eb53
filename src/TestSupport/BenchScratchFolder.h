#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

// For benchmarks, which link no test library: the process's own folder under the system's
// temporary folder, made at first use and removed with everything in it at exit. What a benchmark
// keeps in statics made after the first use is gone before the folder goes.
namespace NmTestSupport
{
inline const std::filesystem::path& BenchScratchFolder()
{
    struct SmFolder
    {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("qm-bench-" + std::to_string(::getpid()));
        SmFolder() { std::filesystem::create_directories(path); }
        ~SmFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const SmFolder folder;
    return folder.path;
}
} // namespace NmTestSupport
