/*
 * Stores one error code per thread and translates errno values and resolver results into the
 * system's codes. The mapping functions only compute, while the Set functions that take an errno
 * map it, store the code and return it. Socket errors go through their own table first and fall
 * back to the general one, whose last resort is the customer bit.
 */
#include "Platform/LastError/LastError.h"

#include <cerrno>
#include <netdb.h>

namespace NmPlatform
{
namespace
{
// Each new thread starts with its own copy at ErrorSuccess, so no locking is needed.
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
    // For files EAGAIN means a lock held by someone else; the socket mapping catches it earlier
    // and reads it as a call that would block.
    case EAGAIN: return ErrorLockViolation;
    // On Linux EXDEV is 18 and becomes 0x20000012, from which the errno can be recovered by
    // removing the bit.
    default: return CustomerBit | static_cast<uint32_t>(error);
    }
}

uint32_t SocketErrorCodeFromErrno(int error)
{
    switch (error)
    {
    case EINTR: return WsaEintr;
    case EBADF: return WsaEbadf;
    case EACCES: return WsaEacces;
    case EFAULT: return WsaEfault;
    case EINVAL: return WsaEinval;
    case EMFILE: return WsaEmfile;
    case EAGAIN:
    case EINPROGRESS: return WsaEwouldblock;
    case EALREADY: return WsaEalready;
    case ENOTSOCK: return WsaEnotsock;
    case EMSGSIZE: return WsaEmsgsize;
    case EPROTONOSUPPORT: return WsaEprotonosupport;
    case EOPNOTSUPP: return WsaEopnotsupp;
    case EAFNOSUPPORT: return WsaEafnosupport;
    case EADDRINUSE: return WsaEaddrinuse;
    case EADDRNOTAVAIL: return WsaEaddrnotavail;
    case ENETDOWN: return WsaEnetdown;
    case ENETUNREACH: return WsaEnetunreach;
    case ENETRESET: return WsaEnetreset;
    case ECONNABORTED: return WsaEconnaborted;
    case ECONNRESET: return WsaEconnreset;
    case ENOBUFS: return WsaEnobufs;
    case EISCONN: return WsaEisconn;
    case ENOTCONN: return WsaEnotconn;
    // A socket write after shutdown gives EPIPE, so it gets the shutdown code here instead of
    // ErrorBrokenPipe.
    case EPIPE: return WsaEshutdown;
    case ETIMEDOUT: return WsaEtimedout;
    case ECONNREFUSED: return WsaEconnrefused;
    case EHOSTDOWN: return WsaEhostdown;
    case EHOSTUNREACH: return WsaEhostunreach;
    default: return ErrorCodeFromErrno(error);
    }
}

uint32_t SetLastSocketErrorFromErrno()
{
    // Call this straight after the failing call, since other library calls may change errno.
    return SetLastSocketErrorFromErrno(errno);
}

uint32_t SetLastSocketErrorFromErrno(int error)
{
    const uint32_t code = SocketErrorCodeFromErrno(error);
    t_lastError = code;
    return code;
}

uint32_t SocketErrorCodeFromResolver(int result)
{
    // EAI_ values are a numbering apart from errno, so they need their own switch. The result is
    // not stored as the last error.
    switch (result)
    {
    case 0: return ErrorSuccess;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return WsaHostNotFound;
    case EAI_AGAIN: return WsaTryAgain;
    case EAI_FAIL: return WsaNoRecovery;
    case EAI_FAMILY: return WsaEafnosupport;
    case EAI_SOCKTYPE: return WsaEprotonosupport;
    case EAI_SERVICE: return WsaTypeNotFound;
    case EAI_MEMORY: return ErrorNotEnoughMemory;
    case EAI_BADFLAGS: return WsaEinval;
    // Only for this result does errno hold the cause, so it must be untouched since getaddrinfo
    // returned.
    case EAI_SYSTEM: return SocketErrorCodeFromErrno(errno);
    // An unknown result still counts as a failure, never as 0.
    default: return WsaNoRecovery;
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
