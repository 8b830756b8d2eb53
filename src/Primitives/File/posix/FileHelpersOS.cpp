#include "Primitives/File/posix/FileHelpersOS.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/PathText.h"
#include "Primitives/File/posix/DirectorySearch.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Platform/LastError/LastError.h"

#include <sys/stat.h>

namespace NmFile
{
namespace
{
bool IsLink(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The text before the last separator: the separator alone when it is the first character,
// empty when there is none.
std::string ParentOf(const std::string& path)
{
    const size_t last = NmPathText::LastSeparator(path);
    if (last == std::string::npos)
        return std::string();
    return path.substr(0, last == 0 ? 1 : last);
}

void FileCopy(const std::string& source, const std::string& destination)
{
    if (!NmPlatform::CopyFile(source, destination))
        throw NmError::CmSystemError(QM_LOCATION, "");
}
} // namespace

bool CmFileHelpersOS::Enumerate(const std::string& directory, bool recursive, const EntryFunction& entry)
{
    try
    {
        CmDirectorySearch search(directory);
        bool result = true;
        SmDirectoryEntry found;
        while (result && search.Next(found))
        {
            if (found.m_isDirectory)
            {
                result = entry(directory, found.m_name, 0, true);
                if (result && recursive)
                    result = Enumerate(NmPathText::Join(directory, found.m_name), true, entry);
            }
            else
            {
                result = entry(directory, found.m_name, found.m_size, false);
            }
        }
        search.Close();
        return result;
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error listing directory!", FileErrorListDirectory, error);
    }
}

bool CmFileHelpersOS::CopyDirectory(const std::string& source, const std::string& destination, CopyFunction copy)
{
    try
    {
        if (!IsDirectory(destination))
            CreateFolder(destination, false);
        bool result = true;
        Enumerate(source, false,
                  [&](const std::string&, const std::string& name, uint64_t, bool isDirectory)
                  {
                      if (!result)
                          return false;
                      const std::string from = NmPathText::Join(source, name);
                      const std::string to = NmPathText::Join(destination, name);
                      if (isDirectory)
                      {
                          result = copy(true);
                          if (!result)
                              return false;
                          result = CopyDirectory(from, to, copy);
                          return result;
                      }
                      FileCopy(from, to);
                      result = copy(false);
                      return result;
                  });
        return result;
    }
    catch (const NmError::CmError& error)
    {
        throw CmFileError(QM_LOCATION, "Error copying directory!", FileErrorCopyDirectory, error);
    }
}

void CmFileHelpersOS::CreateFolder(const std::string& path, bool recursive)
{
    if (recursive)
    {
        const std::string parent = ParentOf(path);
        if (!parent.empty() && !IsDirectory(parent))
            CreateFolder(parent, true);
    }
    if (!NmPlatform::CreateDirectory(path))
        throw CmFileError(QM_LOCATION, "Error making new directory!", FileErrorMakeDirectory,
                          NmError::CmSystemError(QM_LOCATION, ""));
}

void CmFileHelpersOS::DeleteDirectoryContents(const std::string& path)
{
    Enumerate(path, false,
              [](const std::string& directory, const std::string& name, uint64_t, bool isDirectory)
              {
                  const std::string item = NmPathText::Join(directory, name);
                  if (isDirectory)
                  {
                      DeleteDirectoryContents(item);
                      if (!NmPlatform::RemoveDirectory(item))
                          throw NmError::CmSystemError(QM_LOCATION, "");
                  }
                  else if (!NmPlatform::DeleteFile(item))
                  {
                      throw NmError::CmSystemError(QM_LOCATION, "");
                  }
                  return true;
              });
}

void CmFileHelpersOS::DeleteDirectory(const std::string& path)
{
    // A link in the directory's place goes alone; what it points to is outside the tree.
    if (IsLink(path))
    {
        if (!NmPlatform::DeleteFile(path))
            throw NmError::CmSystemError(QM_LOCATION, "");
        return;
    }
    DeleteDirectoryContents(path);
    if (!NmPlatform::RemoveDirectory(path))
        throw NmError::CmSystemError(QM_LOCATION, "");
}

bool CmFileHelpersOS::IsDirectory(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace NmFile
