#pragma once

#include <unistd.h>

#include <utility>

namespace NmFile
{
// Owns one file descriptor (-1 for none) and closes it once, on every exit.
class CmFileHandle
{
public:
    CmFileHandle() = default;
    explicit CmFileHandle(int fd)
        : m_fd(fd)
    {
    }
    CmFileHandle(CmFileHandle&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    CmFileHandle& operator=(CmFileHandle&& other) noexcept
    {
        Reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    CmFileHandle(const CmFileHandle&) = delete;
    CmFileHandle& operator=(const CmFileHandle&) = delete;
    ~CmFileHandle() { Reset(); }

    bool IsValid() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    // Closes the descriptor held and takes `fd`.
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};
} // namespace NmFile
