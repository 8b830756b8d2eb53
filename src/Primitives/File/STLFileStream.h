#pragma once

#include "Primitives/File/FileStreamBase.h"

#include <fstream>
#include <string>

namespace NmFile
{
// A file stream over the standard library's file stream, which buffers; Flush hands the buffer
// to the system. Other openers may read and write the file meanwhile. Belongs to one thread at a
// time. Errors: CmFileError; the stream stays open and usable after one.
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

    std::fstream m_stream;
};
} // namespace NmFile
