/*
 * Reads and writes the time, flag and image count fields in a block's header and works out a time
 * for each image from them. The accessors go through the field helpers of CmGenericByteData with
 * the offsets below, and the class adds no state of its own. Where several fields must fit
 * together, the method takes the guard first and calls the single-field getters under it. A field
 * that cannot be read comes back as zero or false.
 */
#include "Primitives/GenericByteData/GenericByteDataBlock.h"

#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cmath>

namespace NmGenericByteData
{
namespace
{
constexpr uint64_t kFlagsOffset = 4;
constexpr uint64_t kBeginTimeOffset = 12;
constexpr uint64_t kEndTimeOffset = 20;
constexpr uint64_t kImageCountOffset = 34;
constexpr uint32_t kEndIsLastImageBit = 0x2;

// a / b rounded toward negative infinity. Rounding down keeps an exact quotient from growing
// by one unit in the last place, which the ceiling of index × step would turn into a whole
// millisecond. The fused multiply-add gives the sign of q × b - a exactly, without touching the
// thread's rounding mode.
double DivideRoundingDown(double a, double b)
{
    const double q = a / b;
    // 100 / 2 leaves a remainder of 0 and stays 50; only a quotient above the true value is
    // lowered, by one representable step. The sign test needs b > 0, and the caller passes at
    // least 1.
    return std::fma(q, b, -a) > 0 ? std::nextafter(q, -INFINITY) : q;
}
} // namespace

CmGenericByteDataBlock::CmGenericByteDataBlock(bool releaseOnDestroy)
    : CmGenericByteData(releaseOnDestroy)
{
}

CmGenericByteDataBlock::CmGenericByteDataBlock(const void* data, uint64_t length)
{
    // Attach runs in the constructor body, where virtual calls already reach this class's
    // overrides but not yet those of a class derived from it.
    Attach(data, length);
}

bool CmGenericByteDataBlock::IsValidType(uint32_t type) const
{
    return IsBlockType(type);
}

bool CmGenericByteDataBlock::CanAllocate(uint64_t, bool) const
{
    return true;
}

uint32_t CmGenericByteDataBlock::GetDefaultType() const
{
    return kFirstBlockType;
}

bool CmGenericByteDataBlock::IsStillImageType(uint32_t type)
{
    return type == 1 || type == 8 || type == kRawJPEGType;
}

bool CmGenericByteDataBlock::HasBlockType() const
{
    return IsBlockType(GetType());
}

bool CmGenericByteDataBlock::IsJPEG() const
{
    const uint32_t type = GetType();
    return type == 1 || type == kRawJPEGType;
}

bool CmGenericByteDataBlock::IsMPEG4() const
{
    const uint32_t type = GetType();
    return type >= 4 && type <= 6;
}

bool CmGenericByteDataBlock::IsH264() const
{
    return GetType() == 10;
}

bool CmGenericByteDataBlock::IsH265() const
{
    return GetType() == 13;
}

bool CmGenericByteDataBlock::IsAV1() const
{
    return GetType() == 14;
}

NmTimeStamp::CmTimeStamp CmGenericByteDataBlock::GetBeginTime() const
{
    return TimeFieldOrZero(kBeginTimeOffset);
}

NmTimeStamp::CmTimeStamp CmGenericByteDataBlock::GetEndTime() const
{
    return TimeFieldOrZero(kEndTimeOffset);
}

bool CmGenericByteDataBlock::SetBeginTime(const NmTimeStamp::CmTimeStamp& time)
{
    return WriteTimeField(kBeginTimeOffset, time);
}

bool CmGenericByteDataBlock::SetEndTime(const NmTimeStamp::CmTimeStamp& time)
{
    return WriteTimeField(kEndTimeOffset, time);
}

uint16_t CmGenericByteDataBlock::GetImageCount() const
{
    return FieldOrZero<uint16_t>(kImageCountOffset);
}

bool CmGenericByteDataBlock::SetImageCount(uint16_t count)
{
    return WriteField(kImageCountOffset, count);
}

bool CmGenericByteDataBlock::ReadFlags(uint32_t& flags) const
{
    flags = 0;
    return ReadField(kFlagsOffset, flags);
}

bool CmGenericByteDataBlock::ReplaceFlags(uint32_t keptMask, uint32_t bits)
{
    // Read and write share one guard, so a change made by another thread in between cannot be
    // overwritten with old bits.
    const auto guard = Guard();
    uint32_t flags = 0;
    return ReadFlags(flags) && WriteField(kFlagsOffset, (flags & keptMask) | bits);
}

bool CmGenericByteDataBlock::IsEndTimeExclusive() const
{
    uint32_t flags = 0;
    // Unreadable flags give false, so false alone does not prove that the bit is set.
    return ReadFlags(flags) && (flags & kEndIsLastImageBit) == 0;
}

bool CmGenericByteDataBlock::SetEndTimeExclusive(bool exclusive)
{
    return ReplaceFlags(~kEndIsLastImageBit, exclusive ? 0 : kEndIsLastImageBit);
}

bool CmGenericByteDataBlock::HasValidTimes() const
{
    const auto guard = Guard();
    const uint16_t count = GetImageCount();
    const NmTimeStamp::CmTimeStamp begin = GetBeginTime();
    const NmTimeStamp::CmTimeStamp end = GetEndTime();
    if (count == 0 || begin > end)
        return false;
    // A single image leaves no interval to describe, so both times must be the same; the flag bit
    // plays no part.
    if (count == 1)
        return begin == end;
    return !IsStillImageType(GetType()) && end > begin;
}

bool CmGenericByteDataBlock::GetTimeStampForImage(uint64_t index, NmTimeStamp::CmTimeStamp& time) const
{
    const auto guard = Guard();
    const uint16_t count = GetImageCount();
    if (count == 0 || index >= count)
        return false;
    const NmTimeStamp::CmTimeStamp begin = GetBeginTime();
    const NmTimeStamp::CmTimeStamp end = GetEndTime();
    // Equal times pass: the step is then 0 and each image gets the begin time.
    if (end < begin)
        return false;
    if (index == 0)
    {
        time = begin;
        return true;
    }
    // index > 0 means at least two images.
    uint32_t flags = 0;
    ReadFlags(flags);
    // With 3 images over 100 ms, a set bit gives 2 intervals of 50 ms and the times 0, 50 and 100;
    // a clear bit gives 3 intervals of 33.3 ms and, rounded up, the times 0, 34 and 67.
    const double divisor = (flags & kEndIsLastImageBit) != 0 ? count - 1 : count;
    const double step = DivideRoundingDown(static_cast<double>((end - begin).GetMilliseconds()), divisor);
    const auto offset = static_cast<int64_t>(std::ceil(static_cast<double>(index) * step));
    time = begin + NmTimeStamp::CmTimeSpan(0, 0, 0, 0, offset, 0);
    return true;
}
} // namespace NmGenericByteData
