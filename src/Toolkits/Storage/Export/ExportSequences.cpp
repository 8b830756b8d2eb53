/*
 * Turns the items passed to Update into database calls for motion and sequence intervals. Update
 * compares an item with what is open, and Close writes the remainder. Motion is written as
 * separate begin and end calls, a sequence as one slice once its end is known.
 */
#include "Toolkits/Storage/Export/ExportSequences.h"

namespace NmToolkit
{
void CmExportSequences::StartMotion(const NmTimeStamp::CmTimeStamp& begin)
{
    m_database.BeginSequence(begin);
    m_motionOpen = true;
}

void CmExportSequences::EndMotion()
{
    m_database.EndSequence(m_lastEndTime);
    m_motionOpen = false;
}

void CmExportSequences::Update(std::optional<int64_t> sequenceNumber, bool motion,
                               const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end)
{
    if (!sequenceNumber || *sequenceNumber == m_lastSequenceNumber)
    {
        if (motion && !m_motionOpen)
            StartMotion(begin);
        else if (!motion && m_motionOpen)
            EndMotion();
    }
    else
    {
        m_lastSequenceNumber = *sequenceNumber;
        if (m_motionOpen)
            EndMotion();
        if (motion)
            StartMotion(begin);
        if (m_sequenceOpen)
        {
            m_database.AddTimeSliceRecord(m_lastEndTime, m_sequenceBegin);
            m_sequenceBegin = begin;
        }
    }
    if (!m_sequenceOpen)
    {
        m_sequenceOpen = true;
        m_sequenceBegin = begin;
    }
    // Stored last, because the calls above need the end of the previous item: after 0-5 in
    // sequence 1, an item 10-15 in sequence 2 writes the slice 0-5.
    m_lastEndTime = end;
}

void CmExportSequences::Close()
{
    if (m_motionOpen)
        EndMotion();
    if (m_sequenceOpen)
    {
        m_database.AddTimeSliceRecord(m_lastEndTime, m_sequenceBegin);
        m_sequenceOpen = false;
    }
}

void CmExportSequences::Reset()
{
    m_motionOpen = false;
    m_sequenceOpen = false;
    m_lastEndTime = {};
}
} // namespace NmToolkit
