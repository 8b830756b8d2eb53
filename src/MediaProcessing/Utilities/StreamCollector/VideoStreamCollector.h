/*
 * Splits incoming video into GOPs by joining a packet buffer, limit counters, a block factory and
 * an output queue as base classes. HandleFrame judges a frame and may first queue the GOP before
 * it; on verdict 2 the caller appends the packet before offering the next one. Counters,
 * description and stored packets must cover the same frames when CreateGOP builds a block from
 * them. Whole blocks skip collection: they close the open GOP and join the same queue. Closing a
 * GOP clears the shared last error, so refusals are recorded afterwards.
 */
#pragma once

#include "MediaProcessing/Utilities/StreamCollector/GenericVideoBlockBuffer.h"
#include "MediaProcessing/Utilities/StreamCollector/LegacyVideoBufferHandler.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockGOPFactory.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoGOPBuffer.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoGOPLimiter.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorError.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverterTraits.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoSubsampler.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamAnalyzer.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace NmMediaProcessing
{
namespace NmVideoStreamCollectorDetail
{
using Plain = NmCountedPtr::NmDetail::SmPlainCounting;
using GOPBuffer = CmVideoBlockBufferHandler<CmGenericVideoPacketGOPBuffer<Plain>>;
} // namespace NmVideoStreamCollectorDetail

// Turns a stream of single coded frames and whole blocks into one self-contained block per GOP,
// queued first in first out. A key frame, a block, a time warp, an attribute change, a lost key
// frame or a limit breach ends the GOP being collected. Refusals return 0 or false and leave the
// reason as the last error; broken invariants throw the integrity error, and a block that cannot
// be filled throws the collector error. One thread at a time.
template <class Traits>
class CmVideoStreamCollector
    : public CmLegacyVideoBufferHandler<NmVideoStreamCollectorDetail::GOPBuffer, CmExplicitTimeStampsForLegacyData>,
      public CmVideoBlockGOPFactory,
      public CmVideoGOPLimiter<typename Traits::Limits>,
      public CmGenericVideoBlockBuffer<NmVideoStreamCollectorDetail::Plain>,
      public CmDynamicVideoSubsampler<CmKeyFrameOnlyVideoSubsampler>
{
    using Legacy =
        CmLegacyVideoBufferHandler<NmVideoStreamCollectorDetail::GOPBuffer, CmExplicitTimeStampsForLegacyData>;
    using Limiter = CmVideoGOPLimiter<typename Traits::Limits>;
    using Output = CmGenericVideoBlockBuffer<NmVideoStreamCollectorDetail::Plain>;
    using Block = NmGenericByteData::CmGenericVideoByteDataBlock;
    using Packet = NmGenericByteData::CmGenericVideoStreamDataPacket;
    using Verdict = uint32_t;

public:
    static constexpr Verdict FrameRefused = 0;
    static constexpr Verdict FrameSkipped = 1;
    // The limiter has already counted the frame when this is returned, so a caller that does not
    // append the packet makes the GOP's payload come up short in CopyPayloads.
    static constexpr Verdict FrameToStore = 2;

    CmVideoStreamCollector() = default;
    CmVideoStreamCollector(const CmVideoStreamCollector&) = delete;
    CmVideoStreamCollector& operator=(const CmVideoStreamCollector&) = delete;
    ~CmVideoStreamCollector() override = default;

    // Read only when a GOP ends, so a change also applies to the GOP being collected.
    void SetEndAtLastFrame(bool endAtLastFrame) { m_endAtLastFrame = endAtLastFrame; }
    bool GetEndAtLastFrame() const { return m_endAtLastFrame; }

    // Back to the created state, keeping the end-at-last-frame and key-frames-only switches.
    void Reset() override
    {
        Legacy::Reset();
        Output::ClearBlocks();
        CmVideoBlockGOPFactory::ResetFactory();
        Limiter::ClearLastError();
        Limiter::ResetCounters();
        // Only this full reset clears the sequence analyzer. Ending a GOP leaves it alone, so the
        // order of frames is still judged across GOP borders.
        m_sequenceAnalyzer.Reset();
        m_frameAttributesAnalyzer.Reset();
        m_gopAttributesAnalyzer.Reset();
        m_description.Reset();
    }

    // Checks run in a fixed order: sequence, attributes, subsampling, limits, then the GOP's
    // description. The old GOP is closed before the counters and description take in the new key
    // frame, because CreateGOP still reads both for the old block.
    Verdict HandleFrame(const Packet& packet) override
    {
        SmSequenceAnalysisResult sequence;
        if (!m_sequenceAnalyzer.Analyze(packet, sequence))
            return Refuse(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::InvalidFrameHeader);
        const bool sync = sequence.m_keyFrame;
        // A key frame may bring new attributes: with the analyzer reset, they are not compared
        // with those of the GOP before.
        if (sync)
            m_frameAttributesAnalyzer.Reset();
        switch (sequence.m_kind)
        {
        case SequenceContinues:
            // A key frame in sequence ends the previous GOP where its own sequence begins. Any
            // other frame simply joins the open GOP.
            if (sync)
                EndGOPAt(packet);
            break;
        case SequenceTimeDiscontinuity:
            CloseGOP();
            return Refuse(QM_LOCATION, CollectorTimeWarp, NmVideoStreamCollectorMessages::FrameTimeWarp);
        case SequenceKeyFrameMissing:
            // With nothing collected there is no GOP to end, and the frame is refused as one
            // without its key frame. Otherwise the open GOP is queued first and the refusal
            // reports a lost sync point.
            if (this->GetPackets().empty())
                return Refuse(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::NonSyncFrame);
            EndGOPAt(packet);
            return Refuse(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::SyncPointLost);
        case SequencePacketsLost:
            // After a loss, the key frame's begin time is not used as the old GOP's end; the GOP
            // ends by its own last frame instead. A frame that is no key frame goes on into the
            // open GOP.
            if (sync)
                CloseGOP();
            break;
        default: throw NmError::CmIntegrityError(QM_LOCATION, "Invalid sequence analysis result for frame", 1);
        }
        // Catches frames that follow a refused key frame: nothing was stored for it, so they are
        // turned away until a key frame is accepted.
        if (!sync && this->GetPackets().empty())
            return Refuse(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::GOPWithoutSync);

        SmVideoStreamAttributesResult attributes;
        if (!m_frameAttributesAnalyzer.Analyze(packet, attributes) || attributes.m_kind != AttributesUnchanged)
        {
            CloseGOP();
            return Refuse(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::InvalidAttributes);
        }
        // Subsampling comes after the sequence and attribute checks, so dropped frames still take
        // part in those, and before the limiter, so they use up none of the GOP's frames or bytes.
        if (!this->KeepsFrame(packet.IsKeyFrame()))
        {
            Limiter::ClearLastError();
            return FrameSkipped;
        }
        if (!Limiter::UpdateAndCheckLimits(packet.GetPayloadSize(), packet.GetFrameTime()))
        {
            // Copied because CloseGOP clears the last error; the reason for the breach is put back
            // once the GOP is queued.
            const CmVideoStreamCollectorError breach(*Limiter::GetLastError());
            CloseGOP();
            Limiter::SetLastError(breach);
            return FrameRefused;
        }
        if (sync)
        {
            m_gopAttributesAnalyzer.Reset();
            m_description.Reset();
            // The size is taken from the key frame only. On failure the key frame is refused and
            // the GOP buffer stays empty.
            if (!CmVideoBlockGOPFactory::AnalyzeSize(packet, m_description))
                return Refuse(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::InvalidSizeAnalysis);
        }
        SmVideoStreamAttributesResult gop;
        // This analyzer sees only frames about to be stored, which have just passed the same kind
        // of check, so a change reported here means broken internal state rather than bad input.
        if (!m_gopAttributesAnalyzer.Analyze(packet, gop) || gop.m_kind != AttributesUnchanged)
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            "Invalid GOP attributes analysis result for frame to be added!", 1);
        // Rewritten for each stored frame; the description's other fields stay as the key frame
        // left them.
        m_description.m_codec = gop.m_codec;
        m_description.m_interlaced = gop.m_interlaced;
        m_description.m_fieldOrder = gop.m_fieldOrder;
        m_description.m_fieldMode = gop.m_interlaceKind;
        m_description.m_orientationCode = gop.m_orientationCode;
        Limiter::ClearLastError();
        return FrameToStore;
    }

    bool HandleBlock(NmCountedPtr::CmCountedPtrTSFast<Block> block) override
    {
        // The queue holds plainly counted pointers, which cannot share ownership with this pointer
        // kind, so the empty second argument asks for a copy.
        return InternalHandleBlock(block.Get(), BlockPtr());
    }
    bool HandleBlock(NmCountedPtr::CmCountedPtrMutex<Block> block) override
    {
        return InternalHandleBlock(block.Get(), BlockPtr());
    }
    // The block itself is queued, not a copy.
    bool HandleBlock(NmCountedPtr::CmCountedPtr<Block> block) override
    {
        return InternalHandleBlock(block.Get(), block);
    }

    // Records the error under this method's location and leaves the GOP being collected untouched.
    void SetDataError(const char* message) override
    {
        Limiter::SetLastError(CmVideoStreamCollectorError(QM_LOCATION, message, CollectorDataError));
    }

    // Queues the GOP collected so far as a block ending at `endTime`: exclusive (flag bit 1
    // clear) with `explicitEnd`, the last frame's own time otherwise. A GOP of one frame ends at
    // its begin. Then starts the next GOP afresh.
    void CreateGOP(const NmTimeStamp::CmTimeStamp& endTime, bool explicitEnd)
    {
        const auto& packets = this->GetPackets();
        if (!packets.empty())
        {
            // Sized by the limiter's byte sum, which must equal the stored packets' payloads.
            // Frames of 100, 50 and 0 bytes give a block of 150.
            BlockPtr block = CmVideoBlockGOPFactory::CreateBlock(Limiter::GetByteCount());
            CmVideoBlockGOPFactory::CompleteHeader(this->GetKeyFrame().GetFrameTime(), m_description,
                                                   Limiter::GetFrameCount(), endTime, explicitEnd, *block);
            if (!CopyPayloads(*block))
                throw CmVideoStreamCollectorError(QM_LOCATION, NmVideoStreamCollectorMessages::DataNotFilled,
                                                  CollectorDataError);
            // Released only after the copy, since the block's bytes are read from these packets.
            this->ReleasePackets();
            Output::QueueBlock(std::move(block));
        }
        // Runs for an empty GOP too, so the next key frame starts from zero counts even when
        // nothing was queued.
        Limiter::ClearLastError();
        Limiter::ResetCounters();
        Legacy::Reset();
    }

    // Queues the GOP collected so far, ending after its last frame.
    void CloseGOP()
    {
        // The default stamp only stands in for an empty buffer; CreateGOP builds no block then and
        // just resets. The owner has to call CloseGOP at the end of a stream, as destruction does
        // not queue the open GOP.
        const NmTimeStamp::CmTimeStamp last =
            this->GetPackets().empty() ? NmTimeStamp::CmTimeStamp() : this->GetLastTimeStamp();
        if (m_endAtLastFrame)
            CreateGOP(last, false);
        else
            CreateGOP(last + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 1), true);
    }

protected:
    using BlockPtr = NmCountedPtr::CmCountedPtr<Block>;

private:
    // The GOP ends where the packet's sequence begins, or at its own last frame.
    void EndGOPAt(const Packet& packet)
    {
        // With frames at 0 and 40 and a packet whose sequence begins at 80, the GOP ends at 40
        // when the switch is on, and at 80, exclusive, when it is off.
        if (m_endAtLastFrame)
            CloseGOP();
        else
            CreateGOP(packet.GetSequenceBeginTime(), true);
    }

    // `owned` holds `block` when it may be queued itself; otherwise a copy is queued.
    bool InternalHandleBlock(const Block* block, BlockPtr owned)
    {
        // Refused before the sequence analyzer sees it, so an empty block neither disturbs the
        // order tracking nor ends the open GOP.
        if (block == nullptr || block->IsEmpty())
            return RefuseBlock(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::EmptyBlock);
        SmSequenceAnalysisResult sequence;
        if (!m_sequenceAnalyzer.Analyze(*block, sequence))
            return RefuseBlock(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::InvalidBlockHeader);
        switch (sequence.m_kind)
        {
        case SequenceContinues:
            if (!sequence.m_keyFrame)
                throw NmError::CmIntegrityError(QM_LOCATION,
                                                "Invalid sequence analysis result for non-sync-marked block", 1);
            // The collected frames came before this block, so their GOP must enter the queue
            // first.
            CloseGOP();
            break;
        case SequenceIndependentImage:
            CloseGOP();
            return RefuseBlock(QM_LOCATION, CollectorDataError, NmVideoStreamCollectorMessages::LegacyDataSkipped);
        case SequenceTimeDiscontinuity:
            CloseGOP();
            return RefuseBlock(QM_LOCATION, CollectorTimeWarp, NmVideoStreamCollectorMessages::BlockTimeWarp);
        default: throw NmError::CmIntegrityError(QM_LOCATION, "Invalid sequence analysis result for block", 1);
        }
        // The open GOP has been queued by now, so a block over the limits still ends it. The check
        // itself records the reason.
        if (!Limiter::CheckBlockLimits(*block))
            return false;
        Output::QueueBlock(owned ? std::move(owned) : BlockPtr(new Block(*block)));
        Limiter::ClearLastError();
        return true;
    }

    // The GOP's frames end to end; false when they do not fill the payload exactly.
    bool CopyPayloads(Block& block) const
    {
        uint8_t* const target = block.GetPayload();
        const uint64_t size = block.GetPayloadSize();
        uint64_t offset = 0;
        for (const auto& packet : this->GetPackets())
        {
            const uint64_t length = packet->GetPayloadSize();
            // Since offset never passes size, the subtraction cannot wrap, and the test stops a
            // write beyond the block's payload.
            if (length > size - offset)
                return false;
            // memcpy requires valid pointers even for a length of zero, so frames without payload
            // are stepped over.
            if (length != 0)
                std::memcpy(target + offset, packet->GetPayload(), length);
            offset += length;
        }
        // Too few bytes also fail: 100 copied into a payload of 150 returns false, and CreateGOP
        // throws.
        return offset == size;
    }

    // Call it after closing a GOP, never before, or the error is cleared again. The location comes
    // from the caller, so the error names the refusing method.
    Verdict Refuse(std::string location, EmVideoStreamCollectorError code, const char* message)
    {
        Limiter::SetLastError(CmVideoStreamCollectorError(std::move(location), message, code));
        return FrameRefused;
    }

    bool RefuseBlock(std::string location, EmVideoStreamCollectorError code, const char* message)
    {
        Refuse(std::move(location), code, message);
        return false;
    }

    CmStreamAnalyzer<typename Traits::SequenceAnalysisTraits> m_sequenceAnalyzer;
    // Follows all frames that pass the sequence checks, stored or not, while the analyzer below
    // follows only those meant for the block.
    CmStreamAnalyzer<typename Traits::AttributesAnalysisTraits> m_frameAttributesAnalyzer;
    CmStreamAnalyzer<typename Traits::AttributesAnalysisTraits> m_gopAttributesAnalyzer;
    // Belongs to the GOP being collected, and is reset by the next key frame that passes the
    // limits, not when a block is queued.
    SmVideoGOPDescription m_description;
    bool m_endAtLastFrame = false;
};
} // namespace NmMediaProcessing
