#pragma once

#include <string>

namespace NmDatabase
{
// While a column's indexes are written back one after another, the folder sync of one close
// still stands for the next when no name of the folder changed in between: a close that only
// writes over an existing file leaves the folder's sync out. Scopes nest: the innermost one
// counts, a changed name clears them all; outside a scope every close syncs its folder.
class CmIndexCloseScope
{
public:
    // For the folder that the first close in the scope syncs.
    CmIndexCloseScope();
    ~CmIndexCloseScope();
    CmIndexCloseScope(const CmIndexCloseScope&) = delete;
    CmIndexCloseScope& operator=(const CmIndexCloseScope&) = delete;

    // Makes the folder's names durable after a close, unless the scope synced this folder and
    // none of its names changed since; failures are CmFileError.
    static void SyncFolderAfterClose(const std::string& directoryPath);
    // A name in the folder is about to be made or removed: the next close syncs the folder.
    static void NameChanged(const std::string& directoryPath);

private:
    std::string m_path;
    bool m_namesSynced = false;
    CmIndexCloseScope* m_outer;
};
} // namespace NmDatabase
