#include "Platform/Settings/BoundedFile.h"

#include "Platform/LastError/LastError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NmPlatform
{
namespace
{
class CmDescriptor
{
public:
    explicit CmDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~CmDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CmDescriptor(const CmDescriptor&) = delete;
    CmDescriptor& operator=(const CmDescriptor&) = delete;

    int Get() const { return m_fd; }

private:
    int m_fd;
};
} // namespace

uint32_t ReadBoundedFile(const std::string& path, uint64_t maxSize, std::string& content)
{
    // Non-blocking, so a FIFO in the file's place cannot hang the reader until a writer comes.
    const CmDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0)
        return errno == ENOTDIR ? ErrorFileNotFound : ErrorCodeFromErrno(errno);
    struct stat info = {};
    if (::fstat(file.Get(), &info) != 0)
        return ErrorCodeFromErrno(errno);
    if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > maxSize)
        return ErrorBadDb;
    // The size is a first guess only: the file may change while it is read, and the limit holds
    // for what is read.
    std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t length = 0;
    for (;;)
    {
        if (length == text.size())
        {
            if (text.size() > maxSize)
                return ErrorBadDb;
            text.resize(static_cast<size_t>(std::min<uint64_t>(text.size() * 2, maxSize + 1)));
        }
        const ssize_t got = ::read(file.Get(), text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ErrorCodeFromErrno(errno);
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    text.resize(length);
    content = std::move(text);
    return ErrorSuccess;
}
} // namespace NmPlatform
