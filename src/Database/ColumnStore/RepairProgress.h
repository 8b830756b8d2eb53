#pragma once

#include "Database/ColumnStore/RepairInfo.h"

#include <cstddef>

namespace NmDatabase
{
// The shares of a column repair's progress after the directory listing's first 10 percent: the
// block sizes, the secondary indexes and the block scans split the other 90 by their weights. A
// block scan weighs 20 block size queries when no secondary index is there to reuse, and 5 in
// all when there is one, since it then reads only the gaps.
struct SmRepairWeights
{
    double m_blockPhase = 0.0;
    double m_secondaryPhase = 0.0;
    double m_scanPhase = 0.0;
    double m_blockStep = 0.0;
    double m_secondaryStep = 0.0;
    double m_scanStep = 0.0;

    static SmRepairWeights Of(size_t blocks, size_t secondaries);
};

// A repair attempt's reports to its repair record, each under the record's lock.
class CmRepairProgress
{
public:
    explicit CmRepairProgress(SmRepairInfo& info)
        : m_info(info)
    {
    }

    // Started, not finished, progress 0.
    void Start();
    void Add(double step);
    void Set(double progress);
    // Finished, progress 100.
    void Finish();
    bool IsCancelled() const { return m_info.IsCancelled(); }

private:
    SmRepairInfo& m_info;
};
} // namespace NmDatabase
