#pragma once

#include "Platform/MxPeg/MxPEGFrame.h"
#include "Platform/MxPeg/MxmObject.h"

#include <cstdint>

namespace mx
{
// Supplies the memory the tiles of each frame are decoded into. Per frame the scan decoder calls,
// in this order: videoResolutionChanged, setFrameInfo, videoFrameStarted, then for each tile
// provideVideoTileTargetBuffers and videoTileCompleted. A tile is 16 x 16 luma and 8 x 8 of each
// chroma; after each row of a tile the decoder skips the given count of 4-byte units. Whatever a
// receiver throws reaches the caller of the parser.
class IMxPEGTileReceiver : public virtual IErrorState
{
public:
    virtual void setFrameInfo(const mxmFrameInfo& info) = 0;
    virtual void videoResolutionChanged(int32_t width, int32_t height, int32_t colorFormat) = 0;
    virtual void videoFrameStarted() = 0;
    virtual void provideVideoTileTargetBuffers(uint32_t tileX, uint32_t tileY, uint8_t*& y, uint32_t& ySkip,
                                               uint8_t*& cb, uint32_t& cbSkip, uint8_t*& cr, uint32_t& crSkip) = 0;
    virtual void videoTileCompleted() = 0;
    virtual uint32_t frameCounter() const = 0;
    virtual void reset() = 0;
};
} // namespace mx
