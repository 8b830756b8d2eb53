#include "Platform/LastError/LastError.h"

#include <cerrno>

namespace NmPlatform
{
namespace
{
thread_local uint32_t t_lastError = ErrorSuccess;
}

uint32_t GetLastError()
{
    return t_lastError;
}

void SetLastError(uint32_t code)
{
    t_lastError = code;
}

uint32_t ErrorCodeFromErrno(int error)
{
    switch (error)
    {
    case 0: return ErrorSuccess;
    case ENOENT: return ErrorFileNotFound;
    case ENOTDIR: return ErrorPathNotFound;
    case EMFILE:
    case ENFILE: return ErrorTooManyOpenFiles;
    case EACCES:
    case EPERM: return ErrorAccessDenied;
    case EBADF: return ErrorInvalidHandle;
    case ENOMEM: return ErrorNotEnoughMemory;
    case EROFS: return ErrorWriteProtect;
    case EIO: return ErrorGenFailure;
    case ESPIPE: return ErrorSeek;
    case ENOSPC:
    case EDQUOT: return ErrorDiskFull;
    case EEXIST: return ErrorAlreadyExists;
    case EINVAL: return ErrorInvalidParameter;
    case EPIPE: return ErrorBrokenPipe;
    case ENAMETOOLONG: return ErrorFilenameExceedRange;
    case ENOTEMPTY: return ErrorDirNotEmpty;
    case EBUSY:
    case ETXTBSY: return ErrorBusy;
    case EISDIR: return ErrorDirectory;
    case ETIMEDOUT: return ErrorTimeout;
    case ECANCELED: return ErrorOperationAborted;
    case EOPNOTSUPP: return ErrorNotSupported;
    case ELOOP: return ErrorCantResolveFilename;
    case EOVERFLOW: return ErrorBufferOverflow;
    case EAGAIN: return ErrorLockViolation;
    default: return CustomerBit | static_cast<uint32_t>(error);
    }
}

uint32_t SetLastErrorFromErrno()
{
    return SetLastErrorFromErrno(errno);
}

uint32_t SetLastErrorFromErrno(int error)
{
    const uint32_t code = ErrorCodeFromErrno(error);
    t_lastError = code;
    return code;
}
} // namespace NmPlatform
