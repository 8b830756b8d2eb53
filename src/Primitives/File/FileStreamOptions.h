#pragma once

#include <cstdint>

namespace NmFile
{
// Which stream class a file opener builds.
enum FileStreamImplementation : uint32_t
{
    FileStreamStandardLibrary = 0,
    FileStreamSystem = 1,
};

// The options of the stream openers; 0 leaves a feature unused. The read retry count is how often
// a failed read of an offline file is tried again, the initial size the length an output file is
// given when opened, the chunk sizes the most one system call moves (the last three for the
// system stream only, the initial size for both).
struct SmInputFileStreamOptions
{
    SmInputFileStreamOptions() = default;
    SmInputFileStreamOptions(uint32_t implementation, uint64_t readRetryCount, uint64_t readChunkSize)
        : m_implementation(implementation)
        , m_readRetryCount(readRetryCount)
        , m_readChunkSize(readChunkSize)
    {
    }

    uint32_t m_implementation = FileStreamSystem;
    uint64_t m_readRetryCount = 0;
    uint64_t m_readChunkSize = 0;
};

struct SmOutputFileStreamOptions
{
    SmOutputFileStreamOptions() = default;
    SmOutputFileStreamOptions(uint32_t implementation, uint64_t initialSize, uint64_t writeChunkSize)
        : m_implementation(implementation)
        , m_initialSize(initialSize)
        , m_writeChunkSize(writeChunkSize)
    {
    }

    uint32_t m_implementation = FileStreamSystem;
    uint64_t m_initialSize = 0;
    uint64_t m_writeChunkSize = 0;
};

struct SmFileStreamOptions
{
    SmFileStreamOptions() = default;
    SmFileStreamOptions(uint32_t implementation, uint32_t access, uint64_t readRetryCount, uint64_t initialSize,
                        uint64_t writeChunkSize, uint64_t readChunkSize)
        : m_implementation(implementation)
        , m_access(access)
        , m_readRetryCount(readRetryCount)
        , m_initialSize(initialSize)
        , m_writeChunkSize(writeChunkSize)
        , m_readChunkSize(readChunkSize)
    {
    }

    uint32_t m_implementation = FileStreamSystem;
    uint32_t m_access = 0;
    uint64_t m_readRetryCount = 0;
    uint64_t m_initialSize = 0;
    uint64_t m_writeChunkSize = 0;
    uint64_t m_readChunkSize = 0;
};
} // namespace NmFile
