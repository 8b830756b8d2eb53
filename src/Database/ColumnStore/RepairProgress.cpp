/*
 * Splits 90 percent of a column repair's progress over its phases by estimated work, and writes
 * the running value into the repair record, taking the record's lock for each change.
 */
#include "Database/ColumnStore/RepairProgress.h"

#include <algorithm>

namespace NmDatabase
{
SmRepairWeights SmRepairWeights::Of(size_t blocks, size_t secondaries)
{
    // The floor of 0.1 stands for a count of zero: it keeps the total above zero and falls below
    // the 0.9 tests. 2 blocks and 1 secondary give scan 5 and total 1 + 1 + 5 = 7, so phases of
    // about 12.9, 12.9 and 64.3.
    const double b = std::max(0.1, static_cast<double>(blocks));
    const double s = std::max(0.1, static_cast<double>(secondaries));
    const double scan = s > 0.9 ? 5.0 : 20.0 * b;
    const double total = 0.5 * b + s + scan;
    SmRepairWeights weights;
    weights.m_blockPhase = 0.5 * b / total * 90.0;
    weights.m_secondaryPhase = s / total * 90.0;
    weights.m_scanPhase = scan / total * 90.0;
    weights.m_blockStep = b > 0.9 ? weights.m_blockPhase / b : 0.0;
    weights.m_secondaryStep = s > 0.9 ? weights.m_secondaryPhase / s : 0.0;
    weights.m_scanStep = b > 0.9 ? weights.m_scanPhase / b : 0.0;
    return weights;
}

void CmRepairProgress::Start()
{
    NmThread::CmCriticalSectionScope scope(m_info.m_lock, true);
    m_info.m_repairStarted = true;
    m_info.m_repairFinished = false;
    m_info.m_progress = 0.0;
}

void CmRepairProgress::Add(double step)
{
    NmThread::CmCriticalSectionScope scope(m_info.m_lock, true);
    m_info.m_progress += step;
}

void CmRepairProgress::Set(double progress)
{
    NmThread::CmCriticalSectionScope scope(m_info.m_lock, true);
    m_info.m_progress = progress;
}

void CmRepairProgress::Finish()
{
    NmThread::CmCriticalSectionScope scope(m_info.m_lock, true);
    m_info.m_repairFinished = true;
    m_info.m_progress = 100.0;
}
} // namespace NmDatabase
