/*
 * Builds the block for one GOP: payload memory first, then a header written from a description of
 * the key frame. AnalyzeSize supplies the size fields that FillHeader insists on, and
 * CompleteHeader runs FillHeader before adding the frame count and end time. The block functions
 * keep no state; the size analyzer is shared by both measuring methods and lives until
 * ResetFactory drops it.
 */
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockGOPFactory.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

#include <limits>
#include <new>

namespace NmMediaProcessing
{
using NmGenericByteData::CmGenericVideoByteDataBlock;

CmVideoBlockWithoutImageSizeGOPFactory::BlockPtr CmVideoBlockWithoutImageSizeGOPFactory::CreateBlock(
    uint64_t payloadSize)
{
    // The counted pointer takes the block before Allocate runs, so the throw below does not leak
    // it.
    BlockPtr block(new CmGenericVideoByteDataBlock(true));
    if (!block->Allocate(payloadSize))
        throw std::bad_alloc();
    return block;
}

// Stops at the first refusal without undoing earlier setters, so after false the block may be
// partly labelled.
bool CmVideoBlockWithoutImageSizeGOPFactory::FillHeader(const NmTimeStamp::CmTimeStamp& keyFrameTime,
                                                        const SmVideoGOPDescription& description,
                                                        CmGenericVideoByteDataBlock& block)
{
    constexpr uint64_t maximumWord = std::numeric_limits<uint16_t>::max();
    uint32_t type = 0;
    if (!NmGenericByteData::CmGenericVideoStreamDataPacket::ConvertCodecToBlockType(description.m_codec, type) ||
        !block.SetType(type) ||
        !block.SetInterlacing(description.m_interlaced, description.m_fieldOrder, description.m_fieldMode) ||
        !block.SetOrientationCode(description.m_orientationCode) || !block.SetBeginTime(keyFrameTime))
        return false;
    // The size words are 16 bits wide, so the range is tested before the casts: 65536 would
    // otherwise be stored as 0. A default description has zeros here and is refused.
    if (description.m_width == 0 || description.m_height == 0 || description.m_infoWord2 == 0 ||
        description.m_width > maximumWord || description.m_height > maximumWord ||
        description.m_infoWord2 > maximumWord)
        return false;
    return block.SetImageWidth(static_cast<uint16_t>(description.m_width)) &&
           block.SetImageHeight(static_cast<uint16_t>(description.m_height)) &&
           block.SetImageWord2(static_cast<uint16_t>(description.m_infoWord2));
}

void CmVideoBlockWithoutImageSizeGOPFactory::CompleteHeader(const NmTimeStamp::CmTimeStamp& keyFrameTime,
                                                            const SmVideoGOPDescription& description,
                                                            uint64_t frameCount,
                                                            const NmTimeStamp::CmTimeStamp& endTime, bool explicitEnd,
                                                            CmGenericVideoByteDataBlock& block)
{
    if (!FillHeader(keyFrameTime, description, block))
        throw CmVideoStreamCollectorError(QM_LOCATION, NmVideoStreamCollectorMessages::HeaderNotFilled,
                                          CollectorDataError);
    NmTimeStamp::CmTimeStamp end = endTime;
    // A single frame ends where it begins, whatever end the caller passed: a frame at 40 ms with
    // an explicit end of 80 ms gets 40 to 40, not exclusive. The begin time is readable here
    // because FillHeader has set it.
    if (frameCount == 1)
    {
        end = block.GetBeginTime();
        explicitEnd = false;
    }
    // The cast keeps the low 16 bits, so callers must hold frameCount to 65535 at most. IsEmpty is
    // tested too, so the payload has to be allocated before this call.
    if (!block.SetImageCount(static_cast<uint16_t>(frameCount)) || !block.SetEndTime(end) ||
        !block.SetEndTimeExclusive(explicitEnd) || !block.HasValidTimes() || block.IsEmpty())
        throw CmVideoStreamCollectorError(QM_LOCATION, NmVideoStreamCollectorMessages::DataNotFilled,
                                          CollectorDataError);
}

bool CmVideoBlockGOPFactory::AnalyzeSize(const NmGenericByteData::CmGenericVideoStreamDataPacket& packet,
                                         SmVideoGOPDescription& description)
{
    const NmGenericByteData::CmRawVideoByteDataAccess access(packet, false);
    if (access.m_payload == nullptr || access.m_payloadSize == 0)
        return false;
    SmResolution resolution;
    // On failure the description keeps its former values, since it is written only after both
    // checks pass.
    if (!SizeAnalyzer().Analyze(packet, resolution) || resolution.m_width == 0 || resolution.m_height == 0)
        return false;
    description.m_width = resolution.m_width;
    description.m_height = resolution.m_height;
    description.m_infoWord2 = 3;
    return true;
}

bool CmVideoBlockGOPFactory::AnalyzeRawSize(uint32_t codec, const uint8_t* data, uint64_t size,
                                            SmResolution& resolution)
{
    // The analyzer's verdict is passed on as it is, without the zero test AnalyzeSize adds.
    return SizeAnalyzer().AnalyzeRawData(codec, data, size, resolution);
}

CmVideoSizeKeyFrameAnalyzer& CmVideoBlockGOPFactory::SizeAnalyzer()
{
    // Made on first use and then kept, so whatever the analyzer remembers carries over between
    // calls until ResetFactory.
    if (!m_sizeAnalyzer)
        m_sizeAnalyzer = std::make_unique<CmVideoSizeKeyFrameAnalyzer>();
    return *m_sizeAnalyzer;
}
} // namespace NmMediaProcessing
