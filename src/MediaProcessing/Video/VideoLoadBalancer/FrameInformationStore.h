#pragma once

#include "MediaProcessing/Video/VideoLoadBalancer/FrameInformation.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <map>

namespace NmGenericByteData
{
class CmRawVideoByteDataAccess;
}

namespace NmMediaProcessing
{
class CmStandardImageAttributes;

// Gives every decoded picture the orientation, interlacing and time base of the packet it came
// from, although pictures leave a decoder later and possibly out of order: each packet gets a
// frame id (1 to 10000, then 1 again) that travels through the decoder, and the picture that
// comes back with that id takes the packet's information. Owned by one generic decoder; no lock.
class CmFrameInformationStore
{
public:
    static constexpr int32_t MaximumId = 10000;

    // A new id carrying the packet's picture information. The first packet after construction
    // or Clear also gives the time base of relative picture times.
    int32_t AddFrame(const NmGenericByteData::CmRawVideoByteDataAccess& access);
    // A new id with the information of the last one, for a second decode call with the same
    // packet; the last id unchanged (0 before any) when it has no information.
    int32_t RepeatFrame();
    // Applies the id's information to a decoded picture's attributes: orientation, interlacing,
    // and a time before 1979-12-30 read as milliseconds after the time base. A picture marked
    // as a key frame also forgets the 5000 ids before its own. False, with the attributes
    // untouched, for an unknown id.
    bool TakeFrameInfo(int32_t id, CmStandardImageAttributes& attributes);
    void Clear();

private:
    int32_t IssueId();
    void EraseRange(int32_t lowest, int32_t highest);

    NmTimeStamp::CmTimeStamp m_baseTime; // 1970-01-01: unset
    int32_t m_lastId = 0;
    std::map<int32_t, SmFrameInformation> m_entries;
};
} // namespace NmMediaProcessing
