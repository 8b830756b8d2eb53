#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// Streams for the codec benchmarks, encoded once at start-up by the ffmpeg command line. Header
// only: the benchmark builds have no test support library.
namespace NmTestSupport
{
// Encodes `frames` frames of the testsrc2 pattern at `size` (25 frames a second) with the
// arguments `encode` into a raw stream of the container `format`, by way of a file in the
// temporary folder. Aborts when ffmpeg fails or writes nothing: there is nothing to measure then.
inline std::vector<uint8_t> EncodeBenchStream(const std::string& size, int frames, const std::string& encode,
                                              const std::string& format)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qm-bench-stream-" + std::to_string(::getpid()) + "." + format))
            .string();
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=" + size +
                                ":rate=25 -frames:v " + std::to_string(frames) + " " + encode + " -f " + format + " " +
                                path;
    if (std::system(command.c_str()) != 0)
        std::abort();
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> encoded((std::istreambuf_iterator<char>(in)), {});
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (encoded.empty())
        std::abort();
    return encoded;
}

// `stream` over and over, cut at `bytes` bytes.
inline std::vector<uint8_t> RepeatedTo(const std::vector<uint8_t>& stream, size_t bytes)
{
    std::vector<uint8_t> repeated;
    repeated.reserve(bytes + stream.size());
    while (repeated.size() < bytes)
        repeated.insert(repeated.end(), stream.begin(), stream.end());
    repeated.resize(bytes);
    return repeated;
}
} // namespace NmTestSupport
