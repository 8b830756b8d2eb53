#pragma once

#include <cstdint>

// The calling thread's last system error, in the system's own error codes. POSIX failures are
// mapped from errno where the logic above branches on a code; other errno values keep their
// number under the customer bit, so no failure is reported as success.
namespace NmPlatform
{
enum SystemErrorCode : uint32_t
{
    ErrorSuccess = 0,
    ErrorInvalidFunction = 1,
    ErrorFileNotFound = 2,
    ErrorPathNotFound = 3,
    ErrorTooManyOpenFiles = 4,
    ErrorAccessDenied = 5,
    ErrorInvalidHandle = 6,
    ErrorNotEnoughMemory = 8,
    ErrorInvalidData = 13,
    ErrorOutOfMemory = 14,
    ErrorWriteProtect = 19,
    ErrorNotReady = 21,
    ErrorCrc = 23,
    ErrorSeek = 25,
    ErrorWriteFault = 29,
    ErrorReadFault = 30,
    ErrorGenFailure = 31,
    ErrorSharingViolation = 32,
    ErrorLockViolation = 33,
    ErrorHandleEof = 38,
    ErrorHandleDiskFull = 39,
    ErrorNotSupported = 50,
    ErrorFileExists = 80,
    ErrorInvalidParameter = 87,
    ErrorBrokenPipe = 109,
    ErrorBufferOverflow = 111,
    ErrorDiskFull = 112,
    ErrorInsufficientBuffer = 122,
    ErrorInvalidName = 123,
    ErrorModNotFound = 126,
    ErrorDirNotEmpty = 145,
    ErrorBusy = 170,
    ErrorAlreadyExists = 183,
    ErrorFilenameExceedRange = 206,
    ErrorMoreData = 234,
    WaitTimeout = 258,
    ErrorNoMoreItems = 259,
    ErrorDirectory = 267,
    ErrorOperationAborted = 995,
    ErrorIoPending = 997,
    ErrorNoToken = 1008,
    ErrorBadDb = 1009,
    ErrorNotFound = 1168,
    ErrorCantResolveFilename = 1921,
    ErrorFileOffline = 4350,
    ErrorTimeout = 1460,
    ErrorDatatypeMismatch = 1629,
    ErrorUnsupportedType = 1630,
    // Socket codes, reported by the socket layer's own mapping (SocketErrorCodeFromErrno).
    WsaEintr = 10004,
    WsaEbadf = 10009,
    WsaEacces = 10013,
    WsaEfault = 10014,
    WsaEinval = 10022,
    WsaEmfile = 10024,
    WsaEwouldblock = 10035,
    WsaEalready = 10037,
    WsaEnotsock = 10038,
    WsaEmsgsize = 10040,
    WsaEprotonosupport = 10043,
    WsaEopnotsupp = 10045,
    WsaEafnosupport = 10047,
    WsaEaddrinuse = 10048,
    WsaEaddrnotavail = 10049,
    WsaEnetdown = 10050,
    WsaEnetunreach = 10051,
    WsaEnetreset = 10052,
    WsaEconnaborted = 10053,
    WsaEconnreset = 10054,
    WsaEnobufs = 10055,
    WsaEisconn = 10056,
    WsaEnotconn = 10057,
    WsaEshutdown = 10058,
    WsaEtimedout = 10060,
    WsaEconnrefused = 10061,
    WsaEhostdown = 10064,
    WsaEhostunreach = 10065,
    WsaTypeNotFound = 10109,
    WsaHostNotFound = 11001,
    WsaTryAgain = 11002,
    WsaNoRecovery = 11003,
    // errno values without a system code of their own.
    CustomerBit = 0x20000000,
};

uint32_t GetLastError();
void SetLastError(uint32_t code);

// Maps an errno value to the system's code.
uint32_t ErrorCodeFromErrno(int error);

// Sets the last error from errno (or from the value given) and returns the code.
uint32_t SetLastErrorFromErrno();
uint32_t SetLastErrorFromErrno(int error);

// The same for socket calls, whose failures have codes of their own: a call that would block
// (EAGAIN, EINPROGRESS) is WsaEwouldblock, a refused connect WsaEconnrefused. Other values map as
// ErrorCodeFromErrno does.
uint32_t SocketErrorCodeFromErrno(int error);
uint32_t SetLastSocketErrorFromErrno();
uint32_t SetLastSocketErrorFromErrno(int error);

// The code of a resolver result (getaddrinfo's EAI_ values; EAI_SYSTEM reads errno); 0 stays 0.
uint32_t SocketErrorCodeFromResolver(int result);
} // namespace NmPlatform
