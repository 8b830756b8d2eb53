#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoSizeKeyFrameAnalysisTraits.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// The image size and attributes that label a GOP's block.
struct SmVideoGOPDescription
{
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    // 3 once the size is known.
    uint64_t m_infoWord2 = 0;
    uint32_t m_codec = 1;
    bool m_interlaced = false;
    bool m_fieldOrder = false;
    uint32_t m_fieldMode = 0;
    uint32_t m_orientationCode = 0;

    void Reset() { *this = SmVideoGOPDescription(); }
};

// Makes a GOP's block and fills its header from a description whose size is already known.
class CmVideoBlockWithoutImageSizeGOPFactory
{
public:
    using BlockPtr = NmCountedPtr::CmCountedPtr<NmGenericByteData::CmGenericVideoByteDataBlock>;

    // A block owning exactly `payloadSize` payload bytes; std::bad_alloc when none can be made.
    static BlockPtr CreateBlock(uint64_t payloadSize);
    // Block type, interlacing, orientation, begin time and size words; false at the first step
    // the block refuses or when the size is not known.
    static bool FillHeader(const NmTimeStamp::CmTimeStamp& keyFrameTime, const SmVideoGOPDescription& description,
                           NmGenericByteData::CmGenericVideoByteDataBlock& block);
    // FillHeader, then `frameCount` images ending at `endTime`: exclusive (flag bit 1 clear) with
    // `explicitEnd`; a GOP of one frame ends at its begin. Throws the collector error when the
    // block refuses a field; the payload is left to the caller.
    static void CompleteHeader(const NmTimeStamp::CmTimeStamp& keyFrameTime, const SmVideoGOPDescription& description,
                               uint64_t frameCount, const NmTimeStamp::CmTimeStamp& endTime, bool explicitEnd,
                               NmGenericByteData::CmGenericVideoByteDataBlock& block);
};

// Adds the measurement of the key frame's picture size.
class CmVideoBlockGOPFactory : public CmVideoBlockWithoutImageSizeGOPFactory
{
public:
    // True when the packet is video of a known, non-zero size, stored in `description`.
    bool AnalyzeSize(const NmGenericByteData::CmGenericVideoStreamDataPacket& packet,
                     SmVideoGOPDescription& description);
    // The size of bare coded data of `codec`, for pictures that come without a packet.
    bool AnalyzeRawSize(uint32_t codec, const uint8_t* data, uint64_t size, SmResolution& resolution);
    void ResetFactory() { m_sizeAnalyzer.reset(); }

private:
    CmVideoSizeKeyFrameAnalyzer& SizeAnalyzer();

    std::unique_ptr<CmVideoSizeKeyFrameAnalyzer> m_sizeAnalyzer;
};
} // namespace NmMediaProcessing
