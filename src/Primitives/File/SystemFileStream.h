#pragma once

#include "Primitives/File/FileStreamBase.h"
#include "Primitives/File/posix/SystemFileStreamOS.h"

#include <string>

namespace NmFile
{
// A file stream straight over the system's file descriptor: no buffer of its own, transfers in
// system calls of at most the chunk sizes, patient reads of offline files, and output files
// pre-sized to their initial length (the growth reserved on the disk). Flush writes the file to the disk. Other openers
// may read and write the file meanwhile. Belongs to one thread at a time, except ReadAt: it changes nothing of the
// stream's, so other threads holding the stream may call it beside the owner. Errors: CmFileError; the stream stays
// open and usable after one.
class CmSystemFileStream : public CmSystemFileStreamOS, public CmFileStreamBase
{
public:
    CmSystemFileStream(std::string path, open_mode_t openMode, const SmFileStreamOptions& options);
    ~CmSystemFileStream() override;

    // Opens once; a writable stream with an initial size gets that length, position 0.
    void Open() override;

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    // One positioned read per chunk.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) override;
    // Writes all bytes or throws.
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    // One positioned write per chunk.
    void WriteAt(uint64_t offset, const void* buffer, uint64_t size) override;
    void Flush() override;
    uint64_t GetSize() override;
    void Seek(int64_t offset, seek_origin_t origin) override;
    uint64_t GetStreamOffset() override;

private:
    static constexpr uint64_t AtPosition = ~uint64_t{0};
    // `offset` AtPosition writes at the descriptor's position.
    void WritePieces(const void* buffer, uint64_t size, uint64_t offset);

    uint64_t m_notHinted = 0;
    // The file's length at the opening, which GetSize answers when the options fix it.
    uint64_t m_openSize = 0;
};
} // namespace NmFile
