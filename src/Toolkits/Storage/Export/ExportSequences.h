#pragma once

#include "Database/ExportDatabase/ExportDatabase.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <optional>

namespace NmToolkit
{
// The recording sequences and motion intervals of an export, written as its items pass. A
// motion interval runs from the begin of the first item with motion to the end of the last one
// before an item without motion or a new sequence number; a recording sequence from the begin of
// its first item to the end of the last one before the sequence number changes. An item without
// a sequence number continues the open sequence.
class CmExportSequences
{
public:
    explicit CmExportSequences(NmDatabase::ExportDatabase::IExportDatabase& database)
        : m_database(database)
    {
    }

    void Update(std::optional<int64_t> sequenceNumber, bool motion, const NmTimeStamp::CmTimeStamp& begin,
                const NmTimeStamp::CmTimeStamp& end);
    // Ends what is open at the end of the last item.
    void Close();
    // Forgets the open intervals for the next export; the last sequence number stays.
    void Reset();

private:
    void StartMotion(const NmTimeStamp::CmTimeStamp& begin);
    void EndMotion();

    NmDatabase::ExportDatabase::IExportDatabase& m_database;
    int64_t m_lastSequenceNumber = 0;
    NmTimeStamp::CmTimeStamp m_lastEndTime;
    NmTimeStamp::CmTimeStamp m_sequenceBegin;
    bool m_motionOpen = false;
    bool m_sequenceOpen = false;
};
} // namespace NmToolkit
