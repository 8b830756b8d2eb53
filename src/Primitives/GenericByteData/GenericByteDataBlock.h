#pragma once

#include "Primitives/GenericByteData/GenericByteData.h"

namespace NmGenericByteData
{
// A block (types 1 to 15, or a bare JPEG): one or more coded images of one codec with the times
// of its first and last image and its image count. The header is 36 bytes plus an extension
// whose length is the u16 at offset 2; the payload length is the u32 at offset 8.
class CmGenericByteDataBlock : public CmGenericByteData
{
public:
    CmGenericByteDataBlock() = default;
    explicit CmGenericByteDataBlock(bool releaseOnDestroy);
    CmGenericByteDataBlock(const void* data, uint64_t length);
    CmGenericByteDataBlock(const CmGenericByteDataBlock& other) = default;
    CmGenericByteDataBlock& operator=(const CmGenericByteDataBlock& other) = default;
    ~CmGenericByteDataBlock() override = default;

    bool IsValidType(uint32_t type) const override;
    bool CanAllocate(uint64_t size, bool release) const override;
    uint32_t GetDefaultType() const override;

    bool HasBlockType() const;
    bool IsJPEG() const;
    bool IsMPEG4() const;
    bool IsH264() const;
    bool IsH265() const;
    bool IsAV1() const;

    NmTimeStamp::CmTimeStamp GetBeginTime() const;
    NmTimeStamp::CmTimeStamp GetEndTime() const;
    bool SetBeginTime(const NmTimeStamp::CmTimeStamp& time);
    bool SetEndTime(const NmTimeStamp::CmTimeStamp& time);
    uint16_t GetImageCount() const;
    bool SetImageCount(uint16_t count);
    // Clear flag bit 1: the end time lies one image interval after the last image; set: the end
    // time is the last image's time.
    bool IsEndTimeExclusive() const;
    bool SetEndTimeExclusive(bool exclusive);
    // Images and times agree: one image has begin = end; several need a codec that allows more
    // than one image per block and a later end.
    bool HasValidTimes() const;
    // The time of image `index`, the images spread evenly between begin and end.
    bool GetTimeStampForImage(uint64_t index, NmTimeStamp::CmTimeStamp& time) const;

    // JPEG, JPEG 2000 and bare JPEG blocks hold a single image.
    static bool IsStillImageType(uint32_t type);

protected:
    // Replaces the flag bits outside `keptMask` by `bits`; the other bits stay.
    bool ReplaceFlags(uint32_t keptMask, uint32_t bits);
    bool ReadFlags(uint32_t& flags) const;
};
} // namespace NmGenericByteData
