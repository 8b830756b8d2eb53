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
    WaitTimeout = 258,
    ErrorNoMoreItems = 259,
    ErrorDirectory = 267,
    ErrorOperationAborted = 995,
    ErrorIoPending = 997,
    ErrorNoToken = 1008,
    ErrorCantResolveFilename = 1921,
    ErrorFileOffline = 4350,
    ErrorTimeout = 1460,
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
} // namespace NmPlatform
