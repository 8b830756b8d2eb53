#pragma once

namespace NmDatabase
{
namespace NmInterface
{
class ImTable;
}

// What the live table handler needs of the completion of a master table's pending archives:
// archives split off a live table while it buffered records on disk hold those records until
// the commit window has passed.
class IArchiveCompletion
{
public:
    // Completes the pending archives of the live table whose commit window has passed; with
    // `registerArchives` they are registered with the master table's archives.
    virtual void CompleteAfterCommitWindow(NmInterface::ImTable& liveTable, bool registerArchives) = 0;

protected:
    ~IArchiveCompletion() = default;
};
} // namespace NmDatabase
