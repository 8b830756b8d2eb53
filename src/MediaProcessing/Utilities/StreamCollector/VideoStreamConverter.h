#pragma once

#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace NmMediaProcessing
{
class CmVideoStreamConverterImpl;

// Joins legacy video buffers (raw JPEG pictures, video blocks, video stream packets, multi
// packets holding one) into one video block, through the video stream collector.
class CmVideoStreamConverter
{
public:
    // One whole generic byte data packet (or raw JPEG picture) in memory; not taken over.
    using buffer_t = std::pair<const uint8_t*, uint64_t>;

    CmVideoStreamConverter();
    CmVideoStreamConverter(const CmVideoStreamConverter&) = delete;
    CmVideoStreamConverter& operator=(const CmVideoStreamConverter&) = delete;
    virtual ~CmVideoStreamConverter();

    // A new block owned by the caller, or null when the buffers do not make exactly one block.
    // `explicitTime` dates a raw JPEG picture that comes first.
    NmGenericByteData::CmGenericVideoByteDataBlock* Convert(const std::vector<buffer_t>& buffers,
                                                            const NmTimeStamp::CmTimeStamp& explicitTime,
                                                            bool ensureOwnCopy, bool endAtLastFrame,
                                                            bool keyFramesOnly);

private:
    std::unique_ptr<CmVideoStreamConverterImpl> m_impl;
};
} // namespace NmMediaProcessing
