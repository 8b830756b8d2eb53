/*
 * Feeds a list of buffers one by one into the collector it inherits from and hands out the single
 * block that results. Each buffer is sorted by kind: a raw JPEG picture is first wrapped into a
 * block, a block is queued, and a frame packet, bare or inside a multi packet, goes through the
 * analyses and is stored if they say so. The first refused buffer ends the conversion with null.
 * The explicit time stamp is shared state that serves the first buffer at most.
 */
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverterImpl.h"

#include "MediaProcessing/Video/GenericVideo/VideoCodec.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

#include <exception>
#include <limits>
#include <memory>

namespace NmMediaProcessing
{
using NmGenericByteData::CmGenericByteData;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmGenericByteData::CmGenericVideoStreamDataPacket;

namespace
{
constexpr uint64_t kSmallestJPEG = 6;

// Resets the collector on every way out of a conversion, an exception included, so that the
// next conversion starts afresh.
class CmResetAtEnd
{
public:
    explicit CmResetAtEnd(CmVideoStreamConverterImpl& collector)
        : m_collector(collector)
    {
    }
    CmResetAtEnd(const CmResetAtEnd&) = delete;
    CmResetAtEnd& operator=(const CmResetAtEnd&) = delete;
    ~CmResetAtEnd() { m_collector.Reset(); }

private:
    CmVideoStreamConverterImpl& m_collector;
};
} // namespace

CmGenericVideoByteDataBlock* CmVideoStreamConverterImpl::Convert(const std::vector<buffer_t>& buffers,
                                                                 const NmTimeStamp::CmTimeStamp& explicitTime,
                                                                 bool ensureOwnCopy, bool endAtLastFrame,
                                                                 bool keyFramesOnly)
{
    if (buffers.empty())
        return nullptr;
    SetEndAtLastFrame(endAtLastFrame);
    SetKeyFramesOnly(keyFramesOnly);
    ClearLastError();
    SetExplicitTimeStamp(explicitTime);

    // Declared outside the guarded scope, so the retrieved block outlives the reset that ends it.
    BlockPtr block;
    {
        const CmResetAtEnd reset(*this);
        bool handled = true;
        for (const buffer_t& buffer : buffers)
        {
            if (buffer.first == nullptr || buffer.second == 0)
            {
                handled = false;
                break;
            }
            // A view of the caller's bytes, which outlive the conversion.
            if (!HandleData(data_ptr_t(new CmGenericByteData(buffer.first, buffer.second))))
            {
                handled = false;
                break;
            }
        }
        if (handled)
        {
            // The input is over, so the GOP still open must be closed before blocks are counted.
            // Whether that worked is read from the count alone: no block and two blocks both give
            // null.
            CloseGOP();
            ClearLastError();
            if (GetBlockCount() == 1)
                block = RetrieveBlock();
        }
    }
    if (!block)
        return nullptr;

    bool owned = block->IsOwner();
    if (!owned && ensureOwnCopy)
    {
        block = BlockPtr(new CmGenericVideoByteDataBlock(*block));
        owned = true;
    }
    // The result takes the buffer over instead of copying it once more.
    auto result = std::make_unique<CmGenericVideoByteDataBlock>(block->GetBuffer(), block->GetSize());
    // Ownership moves only once the result exists: if its creation throws, the old block is still
    // responsible for the buffer. Without these two calls both blocks would hold themselves
    // responsible for the same memory.
    block->SetOwner(false);
    block->SetReleaseOnDestroy(false);
    result->SetReleaseOnDestroy(true);
    // False when no own copy was asked for and the block was only a view; the result is then valid
    // only as long as the memory it points to.
    result->SetOwner(owned);
    return result.release();
}

bool CmVideoStreamConverterImpl::HandleData(data_ptr_t data)
{
    const CmGenericByteData& input = *data;
    if (input.IsRawJPEG())
    {
        BlockPtr block(new CmGenericVideoByteDataBlock(true));
        if (!CreateBlockFromRawJPEG(input.GetPayload(), input.GetPayloadSize(), *block, GetExplicitTimeStamp(), true))
            return false;
        // The time is used up: a second picture in the same list must not get the date of the
        // first.
        ResetExplicitTimeStamp();
        return HandleBlock(std::move(block));
    }
    const uint32_t type = input.GetType();
    if (!input.IsEmpty() && type >= NmGenericByteData::kFirstBlockType && type <= NmGenericByteData::kLastBlockType)
    {
        const CmGenericVideoByteDataBlock view(input.GetBuffer(), input.GetSize());
        const bool queued = HandleBlock(BlockPtr(new CmGenericVideoByteDataBlock(view)));
        ResetExplicitTimeStamp();
        if (!queued)
            return false;
        // `input` refers into `data`, so the move has to come after its last use.
        KeepSourceData(std::move(data));
        return true;
    }
    if (input.IsSinglePacket())
    {
        if (type != NmGenericByteData::kVideoStreamPacketType)
            return RefuseData();
        return HandleFramePacket(input.GetBuffer(), input.GetSize(), data);
    }
    if (!input.IsEmpty() && input.IsMultiPacket())
    {
        const uint8_t* packet = nullptr;
        uint64_t size = 0;
        if (NmGenericByteData::CmGenericByteDataMultiPacket(input.GetBuffer(), input.GetSize())
                .FindVideoStreamPacket(packet, size))
            return HandleFramePacket(packet, size, data);
    }
    return RefuseData();
}

// Keeps the whole buffer rather than the packet, as the packet may lie inside a multi packet.
// `data` is moved from only when the frame is not refused.
bool CmVideoStreamConverterImpl::HandleFramePacket(const uint8_t* bytes, uint64_t size, data_ptr_t& data)
{
    const CmGenericVideoStreamDataPacket packet(bytes, size);
    // Shorter than a frame header: no frame the analyses could be asked about.
    if (packet.IsEmpty())
        return RefuseData();
    const uint32_t verdict = HandleFrame(packet);
    if (verdict == FrameToStore)
        AppendPacket(PacketPtr(new CmGenericVideoStreamDataPacket(bytes, size)));
    ResetExplicitTimeStamp();
    // Any other verdict counts as success, stored or not: with key frames only, the frames passed
    // over must not end the conversion.
    if (verdict == FrameRefused)
        return false;
    KeepSourceData(std::move(data));
    return true;
}

bool CmVideoStreamConverterImpl::RefuseData()
{
    ResetExplicitTimeStamp();
    SetDataError("Error extracting video data from Generic Byte Data");
    return false;
}

// On false the block may be partly filled, so the caller must discard it.
bool CmVideoStreamConverterImpl::CreateBlockFromRawJPEG(const uint8_t* data, uint64_t size,
                                                        CmGenericVideoByteDataBlock& block,
                                                        const NmTimeStamp::CmTimeStamp& time, bool withSize)
{
    try
    {
        block.Clear();
        if (data == nullptr || size < kSmallestJPEG || data[0] != 0xFF || data[1] != 0xD8)
            return false;
        SmResolution resolution;
        if (withSize)
        {
            constexpr uint64_t maximumWord = std::numeric_limits<uint16_t>::max();
            // The size is stored in 16-bit fields: a width of 65536 would be cast to 0, so sizes
            // above 65535 are refused.
            if (!AnalyzeRawSize(VideoCodecJpeg, data, size, resolution) || resolution.m_width == 0 ||
                resolution.m_height == 0 || resolution.m_width > maximumWord || resolution.m_height > maximumWord)
                return false;
        }
        block.SetReleaseOnDestroy(true);
        if (!block.Allocate(size) || !block.SetPayload(data, size) ||
            !block.SetType(NmGenericByteData::kFirstBlockType))
            return false;
        if (withSize && (!block.SetImageWidth(static_cast<uint16_t>(resolution.m_width)) ||
                         !block.SetImageHeight(static_cast<uint16_t>(resolution.m_height)) || !block.SetImageWord2(3)))
            return false;
        // A single picture begins and ends at the same instant, so the end is inclusive. The check
        // of the times comes last because it needs both of them set.
        return block.SetImageCount(1) && block.SetBeginTime(time) && block.SetEndTime(time) &&
               block.SetEndTimeExclusive(false) && block.HasValidTimes();
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace NmMediaProcessing
