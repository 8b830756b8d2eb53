#pragma once

#include "Primitives/File/FileStreamBase.h"
#include "Primitives/File/posix/FileStreamBuffer.h"

#include <istream>
#include <string>

namespace NmFile
{
// A standard-library stream, which buffers; Flush hands the buffer to the system. Other openers
// may read and write the file meanwhile. Belongs to one thread at a time. Errors: CmFileError;
// the stream stays open and usable after one: a write that failed took nothing, and what the
// system refused waits in the buffer for the next write or flush.
class CmSTLFileStream : public CmFileStreamBase
{
public:
    // Uses the access and the initial size of the options; the others are the system stream's.
    CmSTLFileStream(std::string path, open_mode_t openMode, const SmFileStreamOptions& options);
    ~CmSTLFileStream() override;

    // Opens once; the standard library decides from the flags what is created or emptied, so an
    // output stream without the existing mode starts empty, pre-sized or not.
    void Open() override;

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    // Seeks, reads and seeks back.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) override;
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    // Seeks, writes and seeks back.
    void WriteAt(uint64_t offset, const void* buffer, uint64_t size) override;
    void Flush() override;
    uint64_t GetSize() override;
    void Seek(int64_t offset, seek_origin_t origin) override;
    uint64_t GetStreamOffset() override;

private:
    bool IsOpen() const { return m_buffer.IsOpen(); }
    // An earlier read that ran into the end, or a failed call, leaves the stream failed; the
    // buffer stays exact after either, so every call starts afresh.
    void ClearState() { m_stream.clear(); }

    CmFileStreamBuffer m_buffer;
    std::iostream m_stream{&m_buffer};
};
} // namespace NmFile
