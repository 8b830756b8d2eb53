#pragma once

#include "Primitives/File/FileStream.h"

#include <fstream>
#include <string>

namespace NmFile
{
// A file stream over the standard library's file stream, which buffers; Flush hands the buffer
// to the system. Other openers may read and write the file meanwhile. Belongs to one thread at a
// time. Errors: CmFileError; the stream stays open and usable after one.
class CmSTLFileStream : public ImFileStream
{
public:
    CmSTLFileStream(std::string path, open_mode_t openMode, access_t access, uint64_t readRetryCount,
                    uint64_t initialSize, uint64_t writeChunkSize, uint64_t readChunkSize);
    ~CmSTLFileStream() override;

    // Opens once; the standard library decides from the flags what is created or emptied, so an
    // output stream without the existing mode starts empty, pre-sized or not.
    void Open();

    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    void Flush() override;
    uint64_t GetSize() override;
    void Seek(int64_t offset, seek_origin_t origin) override;
    uint64_t GetStreamOffset() override;

private:
    bool IsOpen() const { return m_stream.is_open(); }
    // An earlier read that ran into the end leaves the stream failed; positioning and writing
    // start afresh.
    void ClearEndOfFile();

    std::string m_path;
    open_mode_t m_openMode;
    access_t m_access;
    std::fstream m_stream;
    uint64_t m_initialSize;
};
} // namespace NmFile
