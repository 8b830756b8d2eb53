/*
 * Turns a 32-bit error code into one line of English or C library text. FormatSystemMessage looks
 * the code up in a constant table of system, socket and HRESULT values; when that fails, a code
 * under the customer bit is taken apart again into the errno that ErrorCodeFromErrno put there,
 * and the C library describes it. The table is never written, so concurrent calls need no lock as
 * long as each has its own output string.
 */
#include "Platform/LastError/SystemMessage.h"

#include "Platform/LastError/LastError.h"

#include <cstring>

namespace NmPlatform
{
namespace
{
// One table row. The text points to a string literal, so nothing is owned or freed, and it is
// stored without the line break that is added when the text is handed out.
struct SmMessage
{
    uint32_t code;
    const char* text;
};

// Rows may stand in any order, because the search compares each code in turn; if a code were
// entered twice, the first row would win. The HRESULT rows need entries of their own even where
// they wrap a system code: 0x80070057 carries 87 in its low 16 bits and has the text of
// ErrorInvalidParameter, yet the search compares the whole value. A code added to SystemErrorCode
// has no text until it gets a row here.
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
    {ErrorMoreData, "More data is available."},
    {WaitTimeout, "The wait operation timed out."},
    {ErrorNoMoreItems, "No more data is available."},
    {ErrorDirectory, "The directory name is invalid."},
    {ErrorOperationAborted,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ErrorIoPending, "Overlapped I/O operation is in progress."},
    {ErrorNoToken, "An attempt was made to reference a token that does not exist."},
    {ErrorBadDb, "The configuration registry database is corrupt."},
    {ErrorNotFound, "Element not found."},
    {ErrorCantResolveFilename, "The name of the file cannot be resolved by the system."},
    {ErrorTimeout, "This operation returned because the timeout period expired."},
    {ErrorDatatypeMismatch, "Data supplied is of wrong type."},
    {ErrorUnsupportedType, "Data of this type is not supported."},
    {ErrorFileOffline, "The file is not available because it is offline."},
    {WsaEintr, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {WsaEbadf, "The file handle supplied is not valid."},
    {WsaEacces, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {WsaEfault, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {WsaEinval, "An invalid argument was supplied."},
    {WsaEmfile, "Too many open sockets."},
    {WsaEwouldblock, "A non-blocking socket operation could not be completed immediately."},
    {WsaEalready, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {WsaEnotsock, "An operation was attempted on something that is not a socket."},
    {WsaEmsgsize,
     "A message sent on a datagram socket was larger than the internal message buffer or some other network limit, "
     "or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {WsaEprotonosupport, "The requested protocol has not been configured into the system, or no implementation for "
                         "it exists."},
    {WsaEopnotsupp, "The attempted operation is not supported for the type of object referenced."},
    {WsaEafnosupport, "An address incompatible with the requested protocol was used."},
    {WsaEaddrinuse, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {WsaEaddrnotavail, "The requested address is not valid in its context."},
    {WsaEnetdown, "A socket operation encountered a dead network."},
    {WsaEnetunreach, "A socket operation was attempted to an unreachable network."},
    {WsaEnetreset, "The connection has been broken due to keep-alive activity detecting a failure while the "
                   "operation was in progress."},
    {WsaEconnaborted, "An established connection was aborted by the software in your host machine."},
    {WsaEconnreset, "An existing connection was forcibly closed by the remote host."},
    {WsaEnobufs, "An operation on a socket could not be performed because the system lacked sufficient buffer space "
                 "or because a queue was full."},
    {WsaEisconn, "A connect request was made on an already connected socket."},
    {WsaEnotconn, "A request to send or receive data was disallowed because the socket is not connected and (when "
                  "sending on a datagram socket using a sendto call) no address was supplied."},
    {WsaEshutdown, "A request to send or receive data was disallowed because the socket had already been shut down "
                   "in that direction with a previous shutdown call."},
    {WsaEtimedout, "A connection attempt failed because the connected party did not properly respond after a period "
                   "of time, or established connection failed because connected host has failed to respond."},
    {WsaEconnrefused, "No connection could be made because the target machine actively refused it."},
    {WsaEhostdown, "A socket operation failed because the destination host was down."},
    {WsaEhostunreach, "A socket operation was attempted to an unreachable host."},
    {WsaTypeNotFound, "The specified class was not found."},
    {WsaHostNotFound, "No such host is known."},
    {WsaTryAgain, "This is usually a temporary error during hostname resolution and means that the local server did "
                  "not receive a response from an authoritative server."},
    {WsaNoRecovery, "A non-recoverable error occurred during a database lookup."},
    // Results of the component-object and graphics calls (HRESULT values).
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004005, "Unspecified error"},
    {0x8007000E, "Not enough memory resources are available to complete this operation."},
    {0x80070057, "The parameter is incorrect."},
    {0x887A0001, "The application made a call that is invalid. Either the parameters of the call or the state of "
                 "some object was incorrect."},
    {0x887A0002, "The object was not found. If calling IDXGIFactory::EnumAdapters, there is no adapter with the "
                 "specified ordinal."},
    {0x887A0004, "The requested functionality is not supported by the device or the driver."},
    {0x887A0005, "The GPU device instance has been suspended. Use GetDeviceRemovedReason to determine the "
                 "appropriate action."},
    {0x887A0006, "The GPU will not respond to more commands, most likely because of an invalid command passed by "
                 "the calling application."},
    {0x887A0007, "The GPU will not respond to more commands, most likely because some other application submitted "
                 "invalid commands."},
    {0x887A000A, "The GPU was busy at the moment when the call was made, and the call was neither executed nor "
                 "scheduled."},
    {0x887A0022, "The resource or request is not currently available, but it might become available later."},
};
} // namespace

bool FormatSystemMessage(uint32_t code, std::string& text) noexcept
{
    // Building the strings can run out of memory. The exception has to be caught here, since one
    // leaving a noexcept function would end the program.
    try
    {
        for (const SmMessage& message : g_messages)
        {
            if (message.code == code)
            {
                // The new string is complete before it is assigned, so a failed allocation while
                // building it leaves the caller's text alone. For code 5 the result is "Access is
                // denied." and the line break, 19 characters in all.
                text = std::string(message.text) + "\r\n";
                return true;
            }
        }
        // Both conditions are needed. 0x20000012 has the bit and leaves 18, which is looked up as
        // an errno. 0x7FFF1234 has the bit too but leaves 0x5FFF1234, beyond the limit, and
        // 0x80004004 lacks the bit; both end without a text. The limit also keeps the value well
        // inside the range of int for the cast below.
        if ((code & CustomerBit) != 0 && (code & ~CustomerBit) < 4096)
        {
            char buffer[256];
            // This relies on the GNU form of strerror_r, which returns the text and may leave
            // `buffer` unused by pointing to a constant string. The returned pointer must
            // therefore be read, not the buffer. The POSIX form returns an int and would not
            // compile here. An errno the library does not know still gets a generic text, so this
            // branch does not need a null check.
            const char* description = strerror_r(static_cast<int>(code & ~CustomerBit), buffer, sizeof buffer);
            // The description may lie in the local buffer, so it is copied into a string before
            // the block ends.
            text = std::string(description) + "\r\n";
            return true;
        }
    }
    catch (...)
    {
    }
    // Reached when no text was found and also after a caught exception, so a caller cannot tell
    // the two apart; `text` still has its old content in both cases.
    return false;
}
} // namespace NmPlatform
