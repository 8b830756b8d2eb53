#include "Primitives/File/posix/FileStreamBuffer.h"

#include "Primitives/Common/Location.h"
#include "Primitives/File/FileError.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace NmFile
{
namespace
{
constexpr std::streamsize BufferSize = 65536;
// The most one system call moves, so no request overflows the call's count.
constexpr std::streamsize MaximumTransfer = std::streamsize{1} << 30;

// The standard library's file opening rules for the combinations file streams use.
bool OpenFlags(std::ios_base::openmode mode, int& flags)
{
    const auto in = std::ios_base::in;
    const auto out = std::ios_base::out;
    const auto trunc = std::ios_base::trunc;
    mode &= ~std::ios_base::binary;
    if (mode == in)
        flags = O_RDONLY;
    else if (mode == out || mode == (out | trunc))
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == (in | out))
        flags = O_RDWR;
    else if (mode == (in | out | trunc))
        flags = O_RDWR | O_CREAT | O_TRUNC;
    else
        return false;
    return true;
}
} // namespace

CmFileStreamBuffer::~CmFileStreamBuffer()
{
    if (IsOpen())
        Close();
}

bool CmFileStreamBuffer::Open(const std::string& path, std::ios_base::openmode mode)
{
    int flags = 0;
    if (IsOpen() || !OpenFlags(mode, flags))
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
        return false;
    }
    const int fd = NmPlatform::OpenFile(path, flags, 0666);
    if (fd < 0)
        return false;
    m_handle.Reset(fd);
    m_path = path;
    m_buffer.resize(static_cast<size_t>(BufferSize));
    m_filePosition = 0;
    m_reading = m_writing = false;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return true;
}

bool CmFileStreamBuffer::Close()
{
    const bool flushed = !m_writing || FlushPutArea();
    m_handle.Reset();
    m_reading = m_writing = false;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return flushed;
}

bool CmFileStreamBuffer::FlushPutArea()
{
    char* pending = pbase();
    const char* end = pptr();
    while (pending < end)
    {
        uint32_t done = 0;
        const auto count = static_cast<uint32_t>(std::min<std::streamsize>(end - pending, MaximumTransfer));
        const bool written = NmPlatform::WriteFile(m_handle.Get(), m_path, pending, count, done);
        pending += done;
        m_filePosition += done;
        if (!written || done == 0)
        {
            // What reached the file is gone from the buffer; the rest goes first next time.
            const auto left = end - pending;
            std::memmove(m_buffer.data(), pending, static_cast<size_t>(left));
            setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
            pbump(static_cast<int>(left));
            return false;
        }
    }
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    return true;
}

bool CmFileStreamBuffer::DropGetArea()
{
    if (m_reading)
    {
        const auto unread = static_cast<int64_t>(egptr() - gptr());
        if (unread > 0)
        {
            const off_t position = ::lseek(m_handle.Get(), static_cast<off_t>(m_filePosition - unread), SEEK_SET);
            if (position < 0)
            {
                NmPlatform::SetLastErrorFromErrno();
                return false;
            }
            m_filePosition = position;
        }
        setg(nullptr, nullptr, nullptr);
        m_reading = false;
    }
    return true;
}

bool CmFileStreamBuffer::StartWriting()
{
    if (!IsOpen() || !DropGetArea())
        return false;
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    m_writing = true;
    return true;
}

bool CmFileStreamBuffer::WriteThrough(const char* bytes, std::streamsize count)
{
    const int64_t start = m_filePosition;
    for (std::streamsize put = 0; put < count;)
    {
        uint32_t done = 0;
        const auto chunk = static_cast<uint32_t>(std::min(count - put, MaximumTransfer));
        const bool written = NmPlatform::WriteFile(m_handle.Get(), m_path, bytes + put, chunk, done);
        put += done;
        m_filePosition += done;
        if (!written || done == 0)
        {
            // Taken whole or not at all: the position goes back to where this write began.
            const off_t position = ::lseek(m_handle.Get(), static_cast<off_t>(start), SEEK_SET);
            m_filePosition = position < 0 ? ::lseek(m_handle.Get(), 0, SEEK_CUR) : position;
            return false;
        }
    }
    return true;
}

CmFileStreamBuffer::int_type CmFileStreamBuffer::overflow(int_type c)
{
    if (!m_writing && !StartWriting())
        return traits_type::eof();
    if (pptr() == epptr() && !FlushPutArea())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize CmFileStreamBuffer::xsputn(const char_type* s, std::streamsize n)
{
    if (n <= 0)
        return 0;
    if (!m_writing && !StartWriting())
        return 0;
    if (n <= epptr() - pptr())
    {
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    if (!FlushPutArea())
        return 0;
    if (n < epptr() - pptr())
    {
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    return WriteThrough(s, n) ? n : 0;
}

std::streamsize CmFileStreamBuffer::ReadOnce(char* target, std::streamsize count)
{
    if (m_writing)
    {
        if (!FlushPutArea())
            throw CmFileError(QM_LOCATION, "Failed to write to file '" + m_path + "'!", FileErrorWrite);
        setp(nullptr, nullptr);
        m_writing = false;
    }
    uint32_t done = 0;
    const auto chunk = static_cast<uint32_t>(std::min(count, MaximumTransfer));
    if (!NmPlatform::ReadFile(m_handle.Get(), m_path, target, chunk, done))
        throw CmFileError(QM_LOCATION, "Failed to read from file '" + m_path + "'!", FileErrorRead);
    m_filePosition += done;
    return done;
}

CmFileStreamBuffer::int_type CmFileStreamBuffer::underflow()
{
    if (!IsOpen())
        return traits_type::eof();
    if (m_reading && gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const std::streamsize got = ReadOnce(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_reading = true;
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
    return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize CmFileStreamBuffer::xsgetn(char_type* s, std::streamsize n)
{
    std::streamsize got = 0;
    while (got < n)
    {
        if (m_reading && gptr() < egptr())
        {
            const std::streamsize take = std::min(n - got, static_cast<std::streamsize>(egptr() - gptr()));
            std::memcpy(s + got, gptr(), static_cast<size_t>(take));
            gbump(static_cast<int>(take));
            got += take;
            continue;
        }
        if (!IsOpen())
            break;
        if (n - got >= static_cast<std::streamsize>(m_buffer.size()))
        {
            // Large reads go straight to the caller's memory.
            const std::streamsize read = ReadOnce(s + got, n - got);
            m_reading = true;
            setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
            if (read == 0)
                break;
            got += read;
        }
        else if (traits_type::eq_int_type(underflow(), traits_type::eof()))
            break;
    }
    return got;
}

CmFileStreamBuffer::pos_type CmFileStreamBuffer::seekoff(off_type off, std::ios_base::seekdir way,
                                                         std::ios_base::openmode)
{
    const pos_type failed(off_type(-1));
    if (!IsOpen())
        return failed;
    int64_t here = m_filePosition;
    if (m_writing)
        here += pptr() - pbase();
    if (m_reading)
        here -= egptr() - gptr();
    // Telling the position changes nothing, so writes between two tells stay buffered.
    if (way == std::ios_base::cur && off == 0)
        return pos_type(off_type(here));
    if (m_writing && !FlushPutArea())
        return failed;
    off_t position = -1;
    if (way == std::ios_base::end)
        position = ::lseek(m_handle.Get(), static_cast<off_t>(off), SEEK_END);
    else
    {
        const int64_t target = way == std::ios_base::beg ? off : here + off;
        position = target < 0 ? -1 : ::lseek(m_handle.Get(), static_cast<off_t>(target), SEEK_SET);
    }
    if (position < 0)
    {
        NmPlatform::SetLastErrorFromErrno(EINVAL);
        return failed;
    }
    m_filePosition = position;
    setg(nullptr, nullptr, nullptr);
    m_reading = false;
    return pos_type(off_type(position));
}

CmFileStreamBuffer::pos_type CmFileStreamBuffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

int CmFileStreamBuffer::sync()
{
    return !m_writing || FlushPutArea() ? 0 : -1;
}
} // namespace NmFile
