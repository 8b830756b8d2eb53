#pragma once

#include "MediaProcessing/Image/Image.h"
#include "Platform/MxPeg/MxPEGTileReceiver.h"
#include "Platform/MxPeg/MxmObject.h"
#include "Platform/MxPeg/UndecodedMxPEGFrameReceiverWrapper.h"

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// The tile receiver of the MxPEG decoder: one persistent YCbCr 4:2:0 (or gray) picture padded to
// whole 16 x 16 tiles, into which every frame's tiles are decoded, each shrunk by the scale
// divisor (1 to 16; others are clamped) when it is not 1. The picture is reallocated, and so
// cleared, only at a key frame after a size, grayscale or divisor change, or when it holds
// nothing; until then the old picture is kept, and tiles that lie outside it are decoded into
// scratch memory and dropped. Used by the scan decoder within the decoder's parser calls.
class CmMxPEGImageBackEnd : public mx::mxmObject, public virtual mx::IMxPEGTileReceiver, public virtual mx::IComponent
{
public:
    explicit CmMxPEGImageBackEnd(mx::UndecodedMxPEGFrameReceiverWrapper* frameReceiver);

    void SetGrayscale(bool grayscale);
    void SetScaleDivisor(uint32_t divisor);
    // A copy of the picture, cropped to the frame's size divided by the divisor when the tile
    // padding is what differs.
    CmImage GetImage() const;

    void setFrameInfo(const mx::mxmFrameInfo& info) override;
    // NmError::CmIntegrityError code 2 "Can only handle YUV4:2:0 format" or "Bad image dimensions"
    // (sides 1 to 32767).
    void videoResolutionChanged(int32_t width, int32_t height, int32_t colorFormat) override;
    void videoFrameStarted() override;
    void provideVideoTileTargetBuffers(uint32_t tileX, uint32_t tileY, uint8_t*& y, uint32_t& ySkip, uint8_t*& cb,
                                       uint32_t& cbSkip, uint8_t*& cr, uint32_t& crSkip) override;
    void videoTileCompleted() override;
    uint32_t frameCounter() const override { return m_frameCounter; }
    void reset() override;

    bool errorState() const override { return m_error; }
    void setErrorState() override { m_error = true; }

    mx::mxmStringList enumerateInterfaces() const override;
    mx::mxmStringList getProperty(const std::string& key) const override;

private:
    void Reallocate();
    void Shrink(const uint8_t* tile, uint64_t side, uint64_t plane, uint64_t blockSide);

    CmImage m_image;
    mx::mxmFrameInfo m_frameInfo;
    mx::UndecodedMxPEGFrameReceiverWrapper* m_frameReceiver;
    uint32_t m_frameCounter = 0;
    uint32_t m_scaleDivisor = 1;
    // The side of a tile in the picture as allocated: 16 / divisor.
    uint32_t m_tileSide = 16;
    uint32_t m_tileX = 0;
    uint32_t m_tileY = 0;
    uint8_t m_scratchLuma[256] = {};
    uint8_t m_scratchCb[64] = {};
    uint8_t m_scratchCr[64] = {};
    bool m_error = false;
    bool m_grayscale = false;
    bool m_reallocationNeeded = true;
    bool m_downscaling = false;
    bool m_chromaToScratch = false;
    bool m_keyFrame = false;
    bool m_keyCheckPending = true;
    // The current tile lies outside the picture: decoded into scratch and dropped.
    bool m_tileDropped = false;
    std::vector<uint8_t> m_workBuffer;
};
} // namespace NmMediaProcessing
