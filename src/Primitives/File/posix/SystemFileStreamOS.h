#pragma once

#include "Primitives/File/posix/FileHandle.h"

#include <cstdint>
#include <string>

namespace NmFile
{
// The platform part of the system file stream: the file's descriptor, closed when the stream
// ends, and the read that waits for offline files.
class CmSystemFileStreamOS
{
public:
    CmSystemFileStreamOS() = default;
    CmSystemFileStreamOS(const CmSystemFileStreamOS&) = delete;
    CmSystemFileStreamOS& operator=(const CmSystemFileStreamOS&) = delete;
    virtual ~CmSystemFileStreamOS();

    // Reads up to `size` bytes in system reads of at most `chunk` bytes (0: no limit) and returns
    // how many arrived; fewer only at the end of the file. A failed read of an offline file is
    // tried again after 500 ms, up to `retries` times. Failure: CmFileError code 14.
    static uint64_t ReadFromFile(int handle, void* buffer, uint64_t size, const std::string& path, uint64_t chunk,
                                 uint64_t retries);
    // The same from `offset` on, leaving the descriptor's position where it was.
    static uint64_t ReadFromFileAt(int handle, void* buffer, uint64_t size, uint64_t offset, const std::string& path,
                                   uint64_t chunk, uint64_t retries);

private:
    static constexpr uint64_t AtPosition = ~uint64_t{0};
    // `offset` AtPosition reads at the descriptor's position.
    static uint64_t ReadPieces(int handle, char* buffer, uint64_t size, uint64_t offset, const std::string& path,
                               uint64_t chunk, uint64_t retries);

protected:
    // The most one system call moves, so no request overflows the call's count.
    static constexpr uint64_t MaximumTransfer = uint64_t{1} << 30;

    CmFileHandle m_handle;
};
} // namespace NmFile
