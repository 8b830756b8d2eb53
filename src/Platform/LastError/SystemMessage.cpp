#include "Platform/LastError/SystemMessage.h"

#include "Platform/LastError/LastError.h"

#include <cstring>

namespace NmPlatform
{
namespace
{
struct SmMessage
{
    uint32_t code;
    const char* text;
};

constexpr SmMessage g_messages[] = {
    {ErrorSuccess, "The operation completed successfully."},
    {ErrorInvalidFunction, "Incorrect function."},
    {ErrorFileNotFound, "The system cannot find the file specified."},
    {ErrorPathNotFound, "The system cannot find the path specified."},
    {ErrorTooManyOpenFiles, "The system cannot open the file."},
    {ErrorAccessDenied, "Access is denied."},
    {ErrorInvalidHandle, "The handle is invalid."},
    {ErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {ErrorInvalidData, "The data is invalid."},
    {ErrorOutOfMemory, "Not enough memory resources are available to complete this operation."},
    {ErrorWriteProtect, "The media is write protected."},
    {ErrorNotReady, "The device is not ready."},
    {ErrorCrc, "Data error (cyclic redundancy check)."},
    {ErrorSeek, "The drive cannot locate a specific area or track on the disk."},
    {ErrorWriteFault, "The system cannot write to the specified device."},
    {ErrorReadFault, "The system cannot read from the specified device."},
    {ErrorGenFailure, "A device attached to the system is not functioning."},
    {ErrorSharingViolation, "The process cannot access the file because it is being used by another process."},
    {ErrorLockViolation,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ErrorHandleEof, "Reached the end of the file."},
    {ErrorHandleDiskFull, "The disk is full."},
    {ErrorNotSupported, "The request is not supported."},
    {ErrorFileExists, "The file exists."},
    {ErrorInvalidParameter, "The parameter is incorrect."},
    {ErrorBrokenPipe, "The pipe has been ended."},
    {ErrorBufferOverflow, "The file name is too long."},
    {ErrorDiskFull, "There is not enough space on the disk."},
    {ErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {ErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {ErrorModNotFound, "The specified module could not be found."},
    {ErrorDirNotEmpty, "The directory is not empty."},
    {ErrorBusy, "The requested resource is in use."},
    {ErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {ErrorFilenameExceedRange, "The filename or extension is too long."},
    {WaitTimeout, "The wait operation timed out."},
    {ErrorNoMoreItems, "No more data is available."},
    {ErrorDirectory, "The directory name is invalid."},
    {ErrorOperationAborted,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ErrorIoPending, "Overlapped I/O operation is in progress."},
    {ErrorNoToken, "An attempt was made to reference a token that does not exist."},
    {ErrorCantResolveFilename, "The name of the file cannot be resolved by the system."},
    {ErrorTimeout, "This operation returned because the timeout period expired."},
    {ErrorFileOffline, "The file is not available because it is offline."},
};
} // namespace

bool FormatSystemMessage(uint32_t code, std::string& text) noexcept
{
    try
    {
        for (const SmMessage& message : g_messages)
        {
            if (message.code == code)
            {
                text = std::string(message.text) + "\r\n";
                return true;
            }
        }
        if ((code & CustomerBit) != 0 && (code & ~CustomerBit) < 4096)
        {
            char buffer[256];
            const char* description = strerror_r(static_cast<int>(code & ~CustomerBit), buffer, sizeof buffer);
            text = std::string(description) + "\r\n";
            return true;
        }
    }
    catch (...)
    {
    }
    return false;
}
} // namespace NmPlatform
