#pragma once

#include "Database/Tasks/ArchiveProgressCallback.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NmArchiveTest
{
// Records the progress an archive run reports and how often it was begun and finished; answers
// false from the `stopAfter`-th report on, and reports the run cancelled when told to.
struct SmRecordingProgress : NmDatabase::ImArchiveProgressCallback
{
    std::vector<double> reported;
    size_t stopAfter = SIZE_MAX;
    bool cancelled = false;
    int begun = 0;
    int finished = 0;

    void Begin() override { ++begun; }
    bool SetProgress(double percent) override
    {
        reported.push_back(percent);
        return reported.size() < stopAfter;
    }
    void Finish() override { ++finished; }
    bool IsCancelled() override { return cancelled; }
};
} // namespace NmArchiveTest
