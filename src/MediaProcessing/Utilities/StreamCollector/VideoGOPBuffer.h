#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/Thread/MutexCountedPtr.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// What the stream collector takes in: single frames, and whole blocks held by any of the three
// kinds of counted pointer.
class ImVideoGOPBuffer
{
public:
    virtual ~ImVideoGOPBuffer() = default;

    virtual void Reset() = 0;
    // 0: refused (the last error says why); 1: accepted, not stored; 2: accepted, the caller
    // appends the packet to the GOP packets.
    virtual uint32_t HandleFrame(const NmGenericByteData::CmGenericVideoStreamDataPacket& packet) = 0;
    // True when the block was queued.
    virtual bool HandleBlock(
        NmCountedPtr::CmCountedPtrTSFast<NmGenericByteData::CmGenericVideoByteDataBlock> block) = 0;
    virtual bool HandleBlock(NmCountedPtr::CmCountedPtrMutex<NmGenericByteData::CmGenericVideoByteDataBlock> block) = 0;
    virtual bool HandleBlock(NmCountedPtr::CmCountedPtr<NmGenericByteData::CmGenericVideoByteDataBlock> block) = 0;
    virtual void SetDataError(const char* message) = 0;
};

// The frames of the GOP being collected, in arrival order; the first is its key frame.
template <class Counting> class CmGenericVideoPacketGOPBuffer : public ImVideoGOPBuffer
{
public:
    using PacketPtr =
        NmCountedPtr::NmDetail::CmCountedPtrBase<NmGenericByteData::CmGenericVideoStreamDataPacket, Counting>;

    void Reset() override { m_packets.clear(); }

    // The packet's bytes must stay valid until the GOP is built or reset.
    void AppendPacket(PacketPtr packet) { m_packets.push_back(std::move(packet)); }
    const std::vector<PacketPtr>& GetPackets() const { return m_packets; }

    const NmGenericByteData::CmGenericVideoStreamDataPacket& GetKeyFrame() const
    {
        if (m_packets.empty())
            throw NmError::CmIntegrityError(QM_LOCATION, "GOP buffer is empty", 1);
        return *m_packets.front();
    }
    NmTimeStamp::CmTimeStamp GetLastTimeStamp() const
    {
        if (m_packets.empty())
            throw NmError::CmIntegrityError(QM_LOCATION, "GOP buffer is empty", 1);
        return m_packets.back()->GetFrameTime();
    }

protected:
    void ReleasePackets() { m_packets.clear(); }

private:
    std::vector<PacketPtr> m_packets;
};

// The block-handling side of a GOP buffer; adds no state.
template <class GOPBuffer> class CmVideoBlockBufferHandler : public GOPBuffer
{
};
} // namespace NmMediaProcessing
