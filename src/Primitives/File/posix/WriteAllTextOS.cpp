#include "Primitives/File/File.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace NmFile
{
namespace
{
// A new file beside `target`, hidden and named after the process (and a number when that name is
// taken), opened for writing; `temporary` names it.
NmCountedPtr::CmCountedPtrTSFast<ImOutputFileStream> CreateBeside(const std::string& target, std::string& temporary)
{
    const CmFile file(target);
    const std::string directory = file.GetDirectoryPath();
    std::string base(1, '.');
    base += file.GetName() + ".new-" + std::to_string(::getpid());
    for (uint32_t attempt = 0;; ++attempt)
    {
        const std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        temporary = directory.empty() ? name : CmFile(directory, name).GetPath();
        try
        {
            return CmFile(temporary).OpenOutputFileStream(ImFileStream::open_create_new);
        }
        catch (const NmError::CmError&)
        {
            const bool taken = CmFile::GetStatusOfPath(temporary) != FileStatusNone;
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
} // namespace NmFile
