#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <string>

namespace NmDatabase
{
// One queue's share of an archive session's progress: queue 0 low, 1 high priority.
struct SmArchiveQueueProgress
{
    int32_t m_queueId = 0;
    uint16_t m_percent = 0;
    NmTimeStamp::CmTimeStamp m_sessionStart;
};

// The progress of the archive sessions of one pair of banks.
struct SmArchiveProgressInfo
{
    std::string m_sourceBankPath;
    std::string m_sourceBankText;
    std::string m_destinationBankPath;
    std::string m_destinationBankText;
    std::list<SmArchiveQueueProgress> m_queues;
};

// Whether the repair thread works on a batch of tables, how far it is, and since when.
struct SmRepairProgress
{
    bool m_repairing = false;
    uint16_t m_percent = 0;
    NmTimeStamp::CmTimeStamp m_since;
};
} // namespace NmDatabase
