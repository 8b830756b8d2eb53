#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollector.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverter.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// The stream converter's collector: legacy buffers go in one by one, and one conversion must
// end with exactly one block. Every conversion leaves the collector reset.
class CmVideoStreamConverterImpl : public CmVideoStreamCollector<SmVideoStreamConverterTraits>
{
public:
    using buffer_t = CmVideoStreamConverter::buffer_t;
    using data_ptr_t = NmCountedPtr::CmCountedPtr<NmGenericByteData::CmGenericByteData>;

    // A new block owned by the caller, or null. Errors the collector records are dropped with
    // the final reset; integrity errors pass through after it.
    NmGenericByteData::CmGenericVideoByteDataBlock* Convert(const std::vector<buffer_t>& buffers,
                                                            const NmTimeStamp::CmTimeStamp& explicitTime,
                                                            bool ensureOwnCopy, bool endAtLastFrame,
                                                            bool keyFramesOnly);

    // One legacy buffer into the collector: a raw JPEG picture (dated by the explicit time stamp,
    // which then falls back to 1970), a block, a frame packet or a multi packet holding one. The
    // buffer is kept while the GOP's packets point into it.
    bool HandleData(data_ptr_t data);

    // A one-image JPEG block (type 1) of the picture dated `time`; with `withSize` its width and
    // height are measured. False for anything that is not a JPEG picture.
    bool CreateBlockFromRawJPEG(const uint8_t* data, uint64_t size,
                                NmGenericByteData::CmGenericVideoByteDataBlock& block,
                                const NmTimeStamp::CmTimeStamp& time, bool withSize);

private:
    bool HandleFramePacket(const uint8_t* packet, uint64_t size, data_ptr_t& data);
    bool RefuseData();
};
} // namespace NmMediaProcessing
