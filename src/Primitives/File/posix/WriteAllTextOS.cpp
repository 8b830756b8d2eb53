#include "Primitives/File/File.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>

namespace NmFile
{
namespace
{
// A new file beside `target`, hidden and named after the process (and a number of this process
// when that name is taken), opened for writing; `temporary` names it.
NmCountedPtr::CmCountedPtrTSFast<ImOutputFileStream> CreateBeside(const std::string& target, std::string& temporary)
{
    // Threads of one process writing one file at once each get a name of their own.
    static std::atomic<uint64_t> s_names{0};
    const CmFile file(target);
    const std::string directory = file.GetDirectoryPath();
    std::string base(1, '.');
    base += file.GetName() + ".new-" + std::to_string(::getpid());
    for (uint32_t attempt = 0;; ++attempt)
    {
        const std::string name = attempt == 0 ? base : base + "-" + std::to_string(++s_names);
        temporary = directory.empty() ? name : CmFile(directory, name).GetPath();
        try
        {
            return CmFile(temporary).OpenOutputFileStream(ImFileStream::open_create_new);
        }
        catch (const NmError::CmError&)
        {
            // The name was taken when the open failed even if its file has moved on since.
            const uint32_t code = NmPlatform::GetLastError();
            const bool taken = code == NmPlatform::ErrorFileExists || code == NmPlatform::ErrorAlreadyExists ||
                               CmFile::GetStatusOfPath(temporary) != FileStatusNone;
            if (!taken || attempt == 15)
            {
                temporary.clear();
                throw;
            }
        }
    }
}
} // namespace

void CmFile::WriteAllText(const std::string& path, const std::string& text)
{
    std::string temporary;
    try
    {
        // A link stays a link: the file it points to gets the new content.
        std::string target = path;
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) != nullptr)
                target = resolved;
        }
        const bool existing = ::stat(target.c_str(), &info) == 0;
        // Writing replaces the content of a file that may be written, nothing else.
        if (existing && ::access(target.c_str(), W_OK) != 0)
        {
            NmPlatform::SetLastErrorFromErrno();
            throw NmError::CmSystemError(QM_LOCATION, "Failed to open file '" + target + "'!");
        }
        auto stream = CreateBeside(target, temporary);
        stream->Write(text.data(), text.size(), NmCommon::ImStreamTypes::mode_default);
        // On the disk before it takes the old file's place.
        stream->Flush();
        stream.Release();
        if (existing)
            ::chmod(temporary.c_str(), info.st_mode & 07777);
        if (!NmPlatform::ReplaceFile(temporary, target))
            throw NmError::CmSystemError(QM_LOCATION, "Error replacing file '" + target + "'!");
    }
    catch (const std::exception& error)
    {
        if (!temporary.empty())
            NmPlatform::DeleteFile(temporary);
        throw NmError::CmSystemError(QM_LOCATION, error.what());
    }
}

bool CmFile::WriteNewText(const std::string& path, const std::string& text)
{
    std::string temporary;
    try
    {
        auto stream = CreateBeside(path, temporary);
        stream->Write(text.data(), text.size(), NmCommon::ImStreamTypes::mode_default);
        stream->Flush();
        stream.Release();
    }
    catch (const std::exception& error)
    {
        if (!temporary.empty())
            NmPlatform::DeleteFile(temporary);
        throw NmError::CmSystemError(QM_LOCATION, error.what());
    }
    if (NmPlatform::MoveFile(temporary, path))
        return true;
    // Made while the move's error is the last one.
    const NmError::CmSystemError failure(QM_LOCATION, "Error creating file '" + path + "'!");
    const bool taken = GetStatusOfPath(path) != FileStatusNone;
    NmPlatform::DeleteFile(temporary);
    if (taken)
        return false;
    throw failure;
}
} // namespace NmFile
