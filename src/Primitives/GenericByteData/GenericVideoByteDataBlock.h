#pragma once

#include "Primitives/GenericByteData/GenericByteDataBlock.h"

namespace NmGenericByteData
{
// A block of coded video images: adds the image size, the third image word (2 when the next
// block may not begin at this one's end) and the interlacing and orientation bits of the block
// flags.
class CmGenericVideoByteDataBlock : public CmGenericByteDataBlock
{
public:
    explicit CmGenericVideoByteDataBlock(bool releaseOnDestroy);
    CmGenericVideoByteDataBlock(const void* data, uint64_t length);
    CmGenericVideoByteDataBlock(const CmGenericVideoByteDataBlock& other) = default;
    CmGenericVideoByteDataBlock& operator=(const CmGenericVideoByteDataBlock& other) = default;
    ~CmGenericVideoByteDataBlock() override = default;

    bool SetImageWidth(uint16_t width);
    bool SetImageHeight(uint16_t height);
    bool SetImageWord2(uint16_t word);
    // 0 when the object holds no block.
    uint16_t GetImageWord2() const;

    // Outputs are zeroed first; false when the object holds no block.
    bool GetInterlacing(bool& interlaced, bool& fieldOrder, uint32_t& mode) const;
    bool SetInterlacing(bool interlaced, bool fieldOrder, uint32_t mode);
    bool GetOrientationCode(uint32_t& code) const;
    // Codes above 15 are refused.
    bool SetOrientationCode(uint32_t code);
};
} // namespace NmGenericByteData
