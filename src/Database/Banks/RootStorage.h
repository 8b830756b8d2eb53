#pragma once

#include "Database/Banks/StorageBankConfiguration.h"
#include "Database/ColumnStore/TimeSpaceAllocator.h"

#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace NmDatabase
{
class ILogger;

// The operations on one bank's own directory, the writing of its "config.xml" included. A
// read-only storage (the bank opened read-only) writes no configuration.
class IRootStorage
{
public:
    virtual bool CreateDirectoryIfMissing(const NmFile::CmDirectory& directory, bool recursive) = 0;
    virtual void CreateDirectory(const NmFile::CmDirectory& directory, bool recursive) = 0;
    virtual void RemoveDirectory(const NmFile::CmDirectory& directory, bool recursive) = 0;
    virtual void TouchFile(const NmFile::CmDirectory& directory, const std::string& name) = 0;
    virtual bool RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name) = 0;
    virtual bool FileExists(const NmFile::CmDirectory& directory, const std::string& name) = 0;
    virtual bool DirectoryExists(const NmFile::CmDirectory& directory) = 0;
    // One lies below the other.
    virtual bool DirectoriesOverlap(const NmFile::CmDirectory& a, const NmFile::CmDirectory& b) = 0;
    // The regular files with their sizes and the sub-directories' names, not recursively.
    virtual void IndexDirectory(const std::string& path, std::map<std::string, uint64_t>& files,
                                std::set<std::string>& folders) = 0;
    virtual bool HasFolders(const NmFile::CmDirectory& directory) = 0;
    virtual uint64_t GetFileSize(const NmFile::CmFile& file) = 0;
    // Deletes a target (file or directory) and renames the source to it, each step tried five
    // times; after a failed rename the target is already gone.
    virtual void ReplaceFile(const NmFile::CmDirectory& directory, const std::string& source,
                             const std::string& target) = 0;
    virtual void RemoveFolderWithRetry(const NmFile::CmDirectory& directory) = 0;
    // Removes an existing directory; returns the path's directory state as found.
    virtual uint32_t RemoveFolderIfExistsWithRetry(const std::string& path) = 0;
    virtual bool RecoverFromTemporaryFile(const std::string& directoryPath, const std::string& mainName,
                                          const std::string& temporaryName) = 0;
    // Writes "config.xml" through its ".tmp" twin, five attempts with logging; the size
    // changes go to `space`.
    virtual void WriteStorageConfiguration(const NmFile::CmDirectory& directory, const std::string& displayName,
                                           IFileSpace& space, const SmStorageBankConfiguration& configuration) = 0;
    virtual bool UsesDisplayName() = 0;
    virtual void SetWritable(bool writable) = 0;
    virtual bool IsWritable() = 0;
    virtual ~IRootStorage() = default;
};

class RootStorage : public IRootStorage
{
public:
    // `logger` (not owned, may be null) gets the retry warnings and the final error of
    // configuration writes.
    RootStorage(bool usesDisplayName, bool writable, ILogger* logger);

    bool CreateDirectoryIfMissing(const NmFile::CmDirectory& directory, bool recursive) override;
    void CreateDirectory(const NmFile::CmDirectory& directory, bool recursive) override;
    void RemoveDirectory(const NmFile::CmDirectory& directory, bool recursive) override;
    void TouchFile(const NmFile::CmDirectory& directory, const std::string& name) override;
    bool RemoveFileIfExists(const NmFile::CmDirectory& directory, const std::string& name) override;
    bool FileExists(const NmFile::CmDirectory& directory, const std::string& name) override;
    bool DirectoryExists(const NmFile::CmDirectory& directory) override;
    bool DirectoriesOverlap(const NmFile::CmDirectory& a, const NmFile::CmDirectory& b) override;
    void IndexDirectory(const std::string& path, std::map<std::string, uint64_t>& files,
                        std::set<std::string>& folders) override;
    bool HasFolders(const NmFile::CmDirectory& directory) override;
    uint64_t GetFileSize(const NmFile::CmFile& file) override;
    void ReplaceFile(const NmFile::CmDirectory& directory, const std::string& source,
                     const std::string& target) override;
    void RemoveFolderWithRetry(const NmFile::CmDirectory& directory) override;
    uint32_t RemoveFolderIfExistsWithRetry(const std::string& path) override;
    bool RecoverFromTemporaryFile(const std::string& directoryPath, const std::string& mainName,
                                  const std::string& temporaryName) override;
    void WriteStorageConfiguration(const NmFile::CmDirectory& directory, const std::string& displayName,
                                   IFileSpace& space, const SmStorageBankConfiguration& configuration) override;
    bool UsesDisplayName() override { return m_usesDisplayName; }
    void SetWritable(bool writable) override { m_writable = writable; }
    bool IsWritable() override { return m_writable; }

private:
    bool m_usesDisplayName;
    bool m_writable;
    ILogger* m_logger;
};
} // namespace NmDatabase
