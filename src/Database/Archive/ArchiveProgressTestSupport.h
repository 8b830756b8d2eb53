#pragma once

#include "Database/Archive/ArchiveProgressCallback.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NmArchiveTest
{
// Records the progress an archive run reports; answers false from the `stopAfter`-th report on,
// and reports the run cancelled when told to.
struct SmRecordingProgress : NmDatabase::ImArchiveProgressCallback
{
    std::vector<double> reported;
    size_t stopAfter = SIZE_MAX;
    bool cancelled = false;

    void Begin() override {}
    bool SetProgress(double percent) override
    {
        reported.push_back(percent);
        return reported.size() < stopAfter;
    }
    void Finish() override {}
    bool IsCancelled() override { return cancelled; }
};
} // namespace NmArchiveTest
