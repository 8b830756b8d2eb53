/*
 * Supplies the memory into which an MxPEG decoder writes its tiles and keeps the resulting picture
 * across frames. For a frame, the size check and the frame info come first, then the frame start,
 * then a pair of calls per tile: one hands out target pointers, the other shrinks the tile into
 * the picture if it went to scratch memory for scaling. Setters and size changes only mark the
 * picture for reallocation; the first tile of a frame decides whether it happens. The layout flags
 * set by that reallocation stay in force until the next one.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGImageBackEnd.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageCrop.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <limits>

namespace NmMediaProcessing
{
namespace
{
constexpr int32_t MaximumSide = 32767;

uint64_t RoundedToTiles(int32_t side)
{
    // Rounds up to a multiple of 16: 1 gives 16, 240 stays 240 and 1080 gives 1088.
    return (static_cast<uint64_t>(side) + 15) / 16 * 16;
}
} // namespace

CmMxPEGImageBackEnd::CmMxPEGImageBackEnd(mx::UndecodedMxPEGFrameReceiverWrapper* frameReceiver)
    : m_frameReceiver(frameReceiver)
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

void CmMxPEGImageBackEnd::SetGrayscale(bool grayscale)
{
    // Marking an unchanged value would needlessly clear the picture at the next key frame.
    if (grayscale != m_grayscale)
    {
        m_grayscale = grayscale;
        m_reallocationNeeded = true;
    }
}

void CmMxPEGImageBackEnd::SetScaleDivisor(uint32_t divisor)
{
    // 0 would divide by zero and above 16 tiles would have no pixels.
    divisor = std::clamp<uint32_t>(divisor, 1, 16);
    // The clamped value is compared, so going from 16 to 1000 changes nothing.
    if (divisor != m_scaleDivisor)
    {
        m_scaleDivisor = divisor;
        m_reallocationNeeded = true;
    }
}

CmImage CmMxPEGImageBackEnd::GetImage() const
{
    if (!m_image.IsValid())
        return m_image;
    const uint64_t f = m_scaleDivisor;
    // Rounded up, while a tile side is rounded down. At divisor 3 a frame 64 wide gives 22 here,
    // but its four tiles of 5 pixels make a picture of 20, so the size test below fails and the
    // picture is returned uncropped.
    const uint64_t width = (static_cast<uint64_t>(m_frameInfo.width) + f - 1) / f;
    const uint64_t height = (static_cast<uint64_t>(m_frameInfo.height) + f - 1) / f;
    // At divisor 1 a height of 1080 in a picture of 1088 differs by 8 and counts as padding. A
    // larger difference can mean that the picture still has the size of an earlier frame.
    const auto paddingOnly = [](uint64_t picture, uint64_t frame) { return frame < picture && picture - frame <= 15; };
    if (width >= 1 && height >= 1 && width <= m_image.GetWidth() && height <= m_image.GetHeight() &&
        (paddingOnly(m_image.GetWidth(), width) || paddingOnly(m_image.GetHeight(), height)))
    {
        CmImage cropped;
        CmImageCrop crop(0, 0, width, height);
        m_image.TransformInto(crop, cropped);
        return cropped;
    }
    return m_image;
}

void CmMxPEGImageBackEnd::setFrameInfo(const mx::mxmFrameInfo& info)
{
    m_frameInfo = info;
}

void CmMxPEGImageBackEnd::videoResolutionChanged(int32_t width, int32_t height, int32_t colorFormat)
{
    // Both checks come before any change of state, so a refused format or size leaves the picture
    // and its flags as they were.
    if (colorFormat != mx::MxPEGYUV420)
        throw NmError::CmIntegrityError(QM_LOCATION, "Can only handle YUV4:2:0 format", 2);
    if (width < 1 || width > MaximumSide || height < 1 || height > MaximumSide)
        throw NmError::CmIntegrityError(QM_LOCATION, "Bad image dimensions", 2);
    // Compares with the info of the previous frame, so this call has to come before setFrameInfo;
    // after it the sizes would be equal and the change would be missed.
    if (width != m_frameInfo.width || height != m_frameInfo.height)
        m_reallocationNeeded = true;
}

void CmMxPEGImageBackEnd::videoFrameStarted()
{
    // Restarts at 0 after the largest int32_t, so the counter always fits a signed 32-bit value.
    m_frameCounter =
        m_frameCounter >= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? 0 : m_frameCounter + 1;
    m_keyCheckPending = true;
}

void CmMxPEGImageBackEnd::Reallocate()
{
    const uint32_t f = m_scaleDivisor;
    m_downscaling = f != 1;
    // A gray picture has no chroma planes, yet the decoder still needs somewhere to write those
    // blocks.
    m_chromaToScratch = m_downscaling || m_grayscale;
    // Whole division: divisor 2 gives 8, 3 gives 5, and 9 to 16 all give 1. A 1920x1080 frame at
    // divisor 2 has 120 x 68 tiles and becomes 960 x 544.
    const uint64_t tile = 16 / f;
    m_tileSide = static_cast<uint32_t>(tile);
    m_image.AllocateWithDefaultAlignment(RoundedToTiles(m_frameInfo.width) / 16 * tile,
                                         RoundedToTiles(m_frameInfo.height) / 16 * tile,
                                         m_grayscale ? Gray : YCbCr420_Planar);
    m_image.GetAttributes().m_subColorFormat = JFIF;
    m_reallocationNeeded = false;
}

void CmMxPEGImageBackEnd::provideVideoTileTargetBuffers(uint32_t tileX, uint32_t tileY, uint8_t*& y, uint32_t& ySkip,
                                                        uint8_t*& cb, uint32_t& cbSkip, uint8_t*& cr, uint32_t& crSkip)
{
    if (m_keyCheckPending)
    {
        bool key = false;
        // Asked once per frame, at its first tile. With a null receiver no frame counts as key, so
        // the picture is then allocated only while it is invalid.
        m_keyFrame = m_frameReceiver != nullptr && m_frameReceiver->keyFrameProperty(key) && key;
        m_keyCheckPending = false;
    }
    if ((m_reallocationNeeded && m_keyFrame) || !m_image.IsValid())
        Reallocate();
    // videoTileCompleted works on this position and on the scratch blocks, so it must be called
    // for a tile before the next one is requested.
    m_tileX = tileX;
    m_tileY = tileY;

    // A delta frame larger than the picture kept while a size change waits for its key frame
    // has tiles beyond it.
    m_tileDropped = (static_cast<uint64_t>(tileX) + 1) * m_tileSide > m_image.GetWidth() ||
                    (static_cast<uint64_t>(tileY) + 1) * m_tileSide > m_image.GetHeight();
    if (m_downscaling || m_tileDropped)
    {
        y = m_scratchLuma;
        ySkip = 0;
    }
    else
    {
        const auto& plane = m_image.Allocator().GetWriteablePlane(0);
        y = plane.GetPixelAddress(16 * static_cast<uint64_t>(tileX), 16 * static_cast<uint64_t>(tileY));
        // The gap between two rows of the tile in units of four bytes: a stride of 64 gives 12.
        // Scratch rows adjoin, hence the 0 above.
        ySkip = static_cast<uint32_t>((plane.GetRowStride() - 16) / 4);
    }
    if (m_chromaToScratch || m_tileDropped)
    {
        cb = m_scratchCb;
        cr = m_scratchCr;
        cbSkip = crSkip = 0;
    }
    else
    {
        const auto& cbPlane = m_image.Allocator().GetWriteablePlane(1);
        const auto& crPlane = m_image.Allocator().GetWriteablePlane(2);
        cb = cbPlane.GetPixelAddress(8 * static_cast<uint64_t>(tileX), 8 * static_cast<uint64_t>(tileY));
        cr = crPlane.GetPixelAddress(8 * static_cast<uint64_t>(tileX), 8 * static_cast<uint64_t>(tileY));
        cbSkip = static_cast<uint32_t>((cbPlane.GetRowStride() - 8) / 4);
        crSkip = static_cast<uint32_t>((crPlane.GetRowStride() - 8) / 4);
    }
}

void CmMxPEGImageBackEnd::Shrink(const uint8_t* tile, uint64_t side, uint64_t plane, uint64_t blockSide)
{
    using CmPlane = ImImageMemoryAllocation::CmPlane;
    const CmPlane source(side, side, 1, 1, side, tile);
    const auto& destination = m_image.Allocator().GetWriteablePlane(plane);
    const IppiRect block{static_cast<int>(blockSide * m_tileX), static_cast<int>(blockSide * m_tileY),
                         static_cast<int>(blockSide), static_cast<int>(blockSide)};
    const auto target = CmImageBufferHelpers::GetCroppedPlane(destination, block);
    uint64_t size = 0;
    // The work buffer only grows, so later tiles of the same or smaller need reuse it without
    // allocating.
    CmImageBufferHelpers::CalculateResizeBufferSize(source, target, 1, IPPI_INTER_SUPER, true, size);
    if (size > m_workBuffer.size())
        m_workBuffer.resize(size);
    CmImageBufferHelpers::Resize(source, target, IPPI_INTER_SUPER, true, m_workBuffer.data());
}

void CmMxPEGImageBackEnd::videoTileCompleted()
{
    // The block side is that of the picture as allocated (16 x its width / the frame's width in
    // whole tiles while they match), so a frame of another size waiting for its key frame
    // cannot place a block outside the picture.
    if (m_tileDropped || !m_downscaling || !m_image.IsValid())
        return;
    // At divisor 4 the luma block becomes 4 x 4 and each chroma block 2 x 2.
    const uint64_t s = m_tileSide;
    Shrink(m_scratchLuma, 16, 0, s);
    // Above a divisor of 8 a chroma block has no whole sample left.
    if (m_image.GetColorFormat() == YCbCr420_Planar && s / 2 != 0)
    {
        Shrink(m_scratchCb, 8, 1, s / 2);
        Shrink(m_scratchCr, 8, 2, s / 2);
    }
}

// The picture and a pending reallocation are kept; only the error flag and the counter start
// afresh.
void CmMxPEGImageBackEnd::reset()
{
    m_error = false;
    m_frameCounter = 0;
}

mx::mxmStringList CmMxPEGImageBackEnd::enumerateInterfaces() const
{
    return {"MxPEGImageBackEnd", "IComponent", "IMxPEGTileReceiver", "IErrorState"};
}

mx::mxmStringList CmMxPEGImageBackEnd::getProperty(const std::string& key) const
{
    return key == "_id" ? mx::mxmStringList{"MxPEGImageBackEnd"} : mx::mxmStringList{};
}
} // namespace NmMediaProcessing
