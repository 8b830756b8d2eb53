#pragma once

#include "Primitives/File/Directory.h"

#include <string>

namespace NmDatabase
{
// Plain directory and file operations on any path, behind an interface so that banks can be
// handed another. Failures are the file layer's errors, except where a result says otherwise.
class ImStorage
{
public:
    virtual void CreateDirectory(const NmFile::CmDirectory& directory, bool recursive) = 0;
    // Not retried.
    virtual void RemoveDirectory(const NmFile::CmDirectory& directory, bool recursive) = 0;
    virtual void TouchFile(const NmFile::CmDirectory& directory, const std::string& name) = 0;
    virtual bool RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name) = 0;
    virtual bool DirectoryExists(const NmFile::CmDirectory& directory) = 0;
    // The path exists and is not a directory.
    virtual bool IsFile(const NmFile::CmDirectory& directory) = 0;
    // On Linux exactly the paths that begin with "/".
    virtual bool IsAbsolutePath(const NmFile::CmDirectory& directory) = 0;
    // Makes the directory with its parents and removes it again; false when the file layer
    // refuses either step. Other errors reach the caller.
    virtual bool CanCreateDirectory(const NmFile::CmDirectory& directory) = 0;
    virtual void RemoveFolderWithRetry(const NmFile::CmDirectory& directory) = 0;
    virtual ~ImStorage() = default;
};

class CmStorage : public ImStorage
{
public:
    void CreateDirectory(const NmFile::CmDirectory& directory, bool recursive) override;
    void RemoveDirectory(const NmFile::CmDirectory& directory, bool recursive) override;
    void TouchFile(const NmFile::CmDirectory& directory, const std::string& name) override;
    bool RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name) override;
    bool DirectoryExists(const NmFile::CmDirectory& directory) override;
    bool IsFile(const NmFile::CmDirectory& directory) override;
    bool IsAbsolutePath(const NmFile::CmDirectory& directory) override;
    bool CanCreateDirectory(const NmFile::CmDirectory& directory) override;
    void RemoveFolderWithRetry(const NmFile::CmDirectory& directory) override;
};
} // namespace NmDatabase
