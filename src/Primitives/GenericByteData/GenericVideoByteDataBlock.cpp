/*
 * Reads and writes the image fields and image-layout flags of a video block through the base
 * class's field helpers, at fixed offsets in the 36-byte block header. Interlacing and orientation
 * share one flags value, so each setter hands over a mask of the bits to keep along with its own
 * new bits. Setters report failure through their bool result.
 */
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"

#include "Primitives/GenericByteData/ImageLayout.h"

namespace NmGenericByteData
{
namespace
{
constexpr uint64_t kWidthOffset = 28;
constexpr uint64_t kHeightOffset = 30;
constexpr uint64_t kWord2Offset = 32;
} // namespace

CmGenericVideoByteDataBlock::CmGenericVideoByteDataBlock(bool releaseOnDestroy)
    : CmGenericByteDataBlock(releaseOnDestroy)
{
}

CmGenericVideoByteDataBlock::CmGenericVideoByteDataBlock(const void* data, uint64_t length)
{
    Attach(data, length);
}

bool CmGenericVideoByteDataBlock::SetImageWidth(uint16_t width)
{
    return WriteField(kWidthOffset, width);
}

bool CmGenericVideoByteDataBlock::SetImageHeight(uint16_t height)
{
    return WriteField(kHeightOffset, height);
}

bool CmGenericVideoByteDataBlock::SetImageWord2(uint16_t word)
{
    return WriteField(kWord2Offset, word);
}

uint16_t CmGenericVideoByteDataBlock::GetImageWord2() const
{
    return FieldOrZero<uint16_t>(kWord2Offset);
}

bool CmGenericVideoByteDataBlock::GetInterlacing(bool& interlaced, bool& fieldOrder, uint32_t& mode) const
{
    // Starting at 0 gives defined outputs (false, false, 0) when there are no flags to read.
    uint32_t flags = 0;
    const bool read = ReadFlags(flags);
    InterlacingFromFlags(flags, interlaced, fieldOrder, mode);
    return read;
}

bool CmGenericVideoByteDataBlock::SetInterlacing(bool interlaced, bool fieldOrder, uint32_t mode)
{
    return ReplaceFlags(~kInterlacingMask, InterlacingToFlags(interlaced, fieldOrder, mode));
}

bool CmGenericVideoByteDataBlock::GetOrientationCode(uint32_t& code) const
{
    uint32_t flags = 0;
    const bool read = ReadFlags(flags);
    code = OrientationCodeFromFlags(flags);
    return read;
}

bool CmGenericVideoByteDataBlock::SetOrientationCode(uint32_t code)
{
    // The range check has to come first: OrientationCodeToFlags uses only the low four bits, so 16
    // would be stored as code 0.
    return code < kOrientationCodeCount && ReplaceFlags(~kOrientationMask, OrientationCodeToFlags(code));
}
} // namespace NmGenericByteData
