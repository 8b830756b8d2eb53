/*
 * Moves or deletes one item and returns 0 or an error code. A fault taken from CmFileFaults ends
 * the call before the disk is touched; any operation other than Move is carried out as a deletion.
 */
#include "Platform/Shell/ShellFileOperation.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include <filesystem>

namespace NmPlatform
{
int ShellFileOperation(EmShellOperation operation, const std::string& from, const std::string& to, bool& aborted)
{
    aborted = false;
    if (const uint32_t code = CmFileFaults::Take(EmFileCall::ShellOperation, from))
        return static_cast<int>(code);
    if (operation == EmShellOperation::Move)
        return MoveFile(from, to) ? 0 : static_cast<int>(GetLastError());
    std::error_code error;
    // remove_all does not count a missing path as an error, so absence is tested separately.
    // symlink_status looks at the link itself, so a dangling link is still found and removed.
    if (!std::filesystem::exists(std::filesystem::symlink_status(from, error)))
        return static_cast<int>(ErrorFileNotFound);
    std::filesystem::remove_all(from, error);
    return error ? static_cast<int>(ErrorCodeFromErrno(error.value())) : 0;
}
} // namespace NmPlatform
