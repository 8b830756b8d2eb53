#pragma once

namespace NmDatabase
{
// How an archive run reports its progress and learns that it is to stop. Called on the thread
// that archives.
class ImArchiveProgressCallback
{
public:
    virtual void Begin() = 0;
    // False when the run is to stop; the percent is then not taken.
    virtual bool SetProgress(double percent) = 0;
    virtual void Finish() = 0;
    virtual bool IsCancelled() = 0;

protected:
    ~ImArchiveProgressCallback() = default;
};
} // namespace NmDatabase
