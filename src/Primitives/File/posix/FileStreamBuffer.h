#pragma once

#include "Primitives/File/posix/FileHandle.h"

#include <cstdint>
#include <ios>
#include <streambuf>
#include <string>
#include <vector>

namespace NmFile
{
// A stream buffer over one file descriptor, opened with the standard library's rules for its
// open flags. Unlike the standard file buffer it stays exact after a failed write: what reached
// the file leaves the buffer, the rest waits for the next flush, and a write that could not be
// taken whole takes nothing, so a stream whose state is cleared carries on where it stood once
// the system accepts bytes again (a full disk with room made). Read errors throw CmFileError.
class CmFileStreamBuffer : public std::streambuf
{
public:
    CmFileStreamBuffer() = default;
    CmFileStreamBuffer(const CmFileStreamBuffer&) = delete;
    CmFileStreamBuffer& operator=(const CmFileStreamBuffer&) = delete;
    // Closes without a word; owners that care about the last bytes call Close.
    ~CmFileStreamBuffer() override;

    // Through the file calls, so their fault seam and power-loss journal see the file. False
    // (the thread's last error set) when it did not open.
    bool Open(const std::string& path, std::ios_base::openmode mode);
    // Hands the buffer to the system and closes the file; false when bytes were lost.
    bool Close();
    bool IsOpen() const { return m_handle.IsValid(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    int_type underflow() override;
    std::streamsize xsgetn(char_type* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    int sync() override;

private:
    // Writes the put area; on failure keeps what did not reach the file at the buffer's start.
    bool FlushPutArea();
    // Leaves reading: the descriptor goes back to the position the reader stands at.
    bool DropGetArea();
    // Writes all of it straight to the file or, on failure, puts the descriptor back: false.
    bool WriteThrough(const char* bytes, std::streamsize count);
    bool StartWriting();
    // One system read into `target`; 0 at the end of the file.
    std::streamsize ReadOnce(char* target, std::streamsize count);

    std::string m_path;
    CmFileHandle m_handle;
    std::vector<char> m_buffer;
    bool m_reading = false;
    bool m_writing = false;
    int64_t m_filePosition = 0; // where the descriptor stands
};
} // namespace NmFile
