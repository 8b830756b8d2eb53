#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoBlockGOPLimits.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorError.h"
#include "Primitives/Common/LastError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <limits>
#include <string>

namespace NmMediaProcessing
{
// Keeps the GOP blocks of the video stream collector inside the `Limits` of the block format:
// whole blocks are checked before they are queued, and frames are counted one by one while a
// GOP is collected. It also holds the collector's last error. A refusal returns false and leaves
// the error as the last error; nothing is thrown. The owner reads the counters to size and label
// the GOP's block and sets them to 0 when it closes the GOP. One thread at a time.
template <class Limits>
class CmVideoGOPLimiter : public NmError::CmLastError<CmVideoStreamCollectorError>, public Limits
{
public:
    CmVideoGOPLimiter() = default;
    ~CmVideoGOPLimiter() override = default;

    // The block's payload must stay below the byte limit and its end lie no further than the
    // maximum span after its begin (an end before the begin passes). The counters stay as they
    // are.
    bool CheckBlockLimits(const NmGenericByteData::CmGenericVideoByteDataBlock& block)
    {
        return CheckBlockLimits(block.GetPayloadSize(), block.GetBeginTime(), block.GetEndTime());
    }

    // Counts one more frame of `payloadSize` bytes at `timeStamp` into the current GOP. A frame
    // that would break a limit is refused and leaves the counters as they were.
    bool UpdateAndCheckLimits(uint64_t payloadSize, const NmTimeStamp::CmTimeStamp& timeStamp)
    {
        if (m_frameCount >= Limits::MaximumFrameCount)
            return Refuse(QM_LOCATION, GOPFrameCountExceeded, NmVideoStreamCollectorMessages::FrameCountExceeded);
        const uint64_t byteCount = m_byteCount + payloadSize;
        if (byteCount < m_byteCount || byteCount >= Limits::ByteLimit)
            return Refuse(QM_LOCATION, GOPByteSizeExceeded, NmVideoStreamCollectorMessages::ByteSizeExceeded);
        if (m_frameCount == 0)
            m_deadline = Deadline(timeStamp);
        else if (timeStamp > m_deadline)
            return Refuse(QM_LOCATION, GOPTimeSpanExceeded, NmVideoStreamCollectorMessages::TimeSpanExceeded);
        ++m_frameCount;
        m_byteCount = byteCount;
        ClearLastError();
        return true;
    }

    // Frames accepted into the current GOP, and the sum of their payload sizes.
    uint64_t GetFrameCount() const { return m_frameCount; }
    uint64_t GetByteCount() const { return m_byteCount; }
    // The next frame counted starts a new GOP.
    void ResetCounters()
    {
        m_frameCount = 0;
        m_byteCount = 0;
    }

protected:
    // The block check over a block's fields.
    bool CheckBlockLimits(uint64_t payloadSize, const NmTimeStamp::CmTimeStamp& begin,
                          const NmTimeStamp::CmTimeStamp& end)
    {
        if (payloadSize >= Limits::ByteLimit)
            return Refuse(QM_LOCATION, GOPByteSizeExceeded, NmVideoStreamCollectorMessages::ByteSizeExceeded);
        // Stamps are unsigned 64-bit counts: their difference may be too large for a signed span,
        // so the distance is compared unsigned.
        if (end > begin && end.GetTicks() - begin.GetTicks() > MaximumSpanTicks())
            return Refuse(QM_LOCATION, GOPTimeSpanExceeded, NmVideoStreamCollectorMessages::TimeSpanExceeded);
        ClearLastError();
        return true;
    }

private:
    static constexpr uint64_t MaximumSpanTicks() { return static_cast<uint64_t>(Limits::MaximumTimeSpan.GetTicks()); }

    // The last moment of a GOP whose first frame is at `first`. Near the end of the stamps' range
    // the sum would wrap to an early deadline and refuse the very next frame, so it stops at the
    // latest stamp instead.
    static NmTimeStamp::CmTimeStamp Deadline(const NmTimeStamp::CmTimeStamp& first)
    {
        constexpr uint64_t latest = std::numeric_limits<uint64_t>::max();
        if (latest - first.GetTicks() < MaximumSpanTicks())
            return NmTimeStamp::CmTimeStamp::FromTicks(latest);
        return first + Limits::MaximumTimeSpan;
    }

    bool Refuse(std::string location, EmVideoStreamCollectorError code, const char* message)
    {
        SetLastError(CmVideoStreamCollectorError(std::move(location), message, code));
        return false;
    }

    uint64_t m_frameCount = 0;
    uint64_t m_byteCount = 0;
    // Set by the GOP's first frame.
    NmTimeStamp::CmTimeStamp m_deadline;
};
} // namespace NmMediaProcessing
