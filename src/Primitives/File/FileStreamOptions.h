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

// The options of the stream openers, filled by name or in field order; 0 leaves a feature
// unused. The read retry count is how often a failed read of an offline file is tried again,
// the initial size the length an output file is given when opened, the chunk sizes the most one
// system call moves (the last three for the system stream only, the initial size for both).
// A system input stream with the size fixed at opening answers GetSize with the length the file
// had when it was opened, without asking the system again: for files that nobody lengthens or
// shortens while the stream is open.
struct SmInputFileStreamOptions
{
    uint32_t m_implementation = FileStreamSystem;
    uint64_t m_readRetryCount = 0;
    uint64_t m_readChunkSize = 0;
    bool m_sizeFixedAtOpen = false;
};

struct SmOutputFileStreamOptions
{
    uint32_t m_implementation = FileStreamSystem;
    uint64_t m_initialSize = 0;
    uint64_t m_writeChunkSize = 0;
    // System stream: after this many bytes written the disk is asked to start on them, so that a
    // sync at the end of a long write waits less. Only a hint; the sync decides durability.
    uint64_t m_writebackEvery = 0;
};

// Every option at once: what a stream itself is built with, whichever opener asked for it.
struct SmFileStreamOptions
{
    uint32_t m_implementation = FileStreamSystem;
    uint32_t m_access = 0;
    uint64_t m_readRetryCount = 0;
    uint64_t m_initialSize = 0;
    uint64_t m_writeChunkSize = 0;
    uint64_t m_readChunkSize = 0;
    uint64_t m_writebackEvery = 0;
    bool m_sizeFixedAtOpen = false; // read access only
};
} // namespace NmFile
