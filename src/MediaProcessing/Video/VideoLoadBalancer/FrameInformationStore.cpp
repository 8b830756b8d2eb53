/*
 * Keeps packet information in a map under cycling frame ids until the decoded picture appears.
 * AddFrame and RepeatFrame store under the next id, and TakeFrameInfo reads an entry without
 * removing it. Entries go when a key picture prunes older ids, when an id is reused or when Clear
 * runs.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/FrameInformationStore.h"

#include "MediaProcessing/Image/ImageAttributes.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmMediaProcessing
{
namespace
{
// Picture times before 1979-12-30 00:00:00 UTC are relative to the time base.
const NmTimeStamp::CmTimeStamp& RelativeTimeLimit()
{
    static const NmTimeStamp::CmTimeStamp limit(315'360'000'000);
    return limit;
}

constexpr int32_t PruneDistance = 5000;
} // namespace

int32_t CmFrameInformationStore::AddFrame(const NmGenericByteData::CmRawVideoByteDataAccess& access)
{
    // A base equal to the default time counts as unset; once set, later packets leave it alone.
    if (m_baseTime == NmTimeStamp::CmTimeStamp())
        m_baseTime = access.m_timeStamp;
    const int32_t id = IssueId();
    m_entries[id] = ConvertFrameInformation(access);
    return id;
}

int32_t CmFrameInformationStore::RepeatFrame()
{
    const auto last = m_entries.find(m_lastId);
    if (last == m_entries.end())
        return m_lastId;
    const SmFrameInformation information = last->second;
    const int32_t id = IssueId();
    m_entries[id] = information;
    return id;
}

bool CmFrameInformationStore::TakeFrameInfo(int32_t id, CmStandardImageAttributes& attributes)
{
    const auto entry = m_entries.find(id);
    if (entry == m_entries.end())
        return false;
    const SmFrameInformation& information = entry->second;
    // Flip, then mirror, then turn, on top of whatever orientation the attributes already hold.
    if (information.m_orientation.m_flipped)
        attributes.m_orientation.Flip();
    if (information.m_orientation.m_mirrored)
        attributes.m_orientation.Mirror();
    attributes.m_orientation.Rotate(information.m_orientation.m_quarterTurns);
    attributes.m_interlacing = static_cast<interlacing_t>(information.m_interlacing);
    // With a base of 1714564800000 ms, a picture time of 1500 becomes 1714564801500.
    if (attributes.m_timeStamp < RelativeTimeLimit())
        attributes.m_timeStamp =
            m_baseTime + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, attributes.m_timeStamp.GetMilliseconds());
    if (attributes.m_keyFrame)
    {
        // Ids run in a circle: the 5000 before id 3 are 1 to 2 and 5003 to 10000, while those
        // before 6000 are 1000 to 5999 in one piece.
        if (id - PruneDistance >= 1)
            EraseRange(id - PruneDistance, id - 1);
        else
        {
            EraseRange(id + PruneDistance, MaximumId);
            if (id > 1)
                EraseRange(1, id - 1);
        }
    }
    return true;
}

void CmFrameInformationStore::Clear()
{
    m_baseTime = NmTimeStamp::CmTimeStamp();
    m_lastId = 0;
    m_entries.clear();
}

// Zero is never issued, so a last id of 0 finds no entry.
int32_t CmFrameInformationStore::IssueId()
{
    if (++m_lastId > MaximumId)
        m_lastId = 1;
    return m_lastId;
}

void CmFrameInformationStore::EraseRange(int32_t lowest, int32_t highest)
{
    m_entries.erase(m_entries.lower_bound(lowest), m_entries.upper_bound(highest));
}
} // namespace NmMediaProcessing
