/*
 * Cuts the first NAL unit out of a byte window by running one start code search twice: from the
 * beginning of the window, then from just past the start code it found. The unit reaches from the
 * first hit to the second, or to the end of the window when there is no second. Nothing is kept
 * between calls, so a caller moves on by adding offset and length to its own position.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Video/VideoCodecCommon/ZeroPairSearch.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// The first start code of the window, as its position and length (3 or 4); length 0 for none.
struct SmStartCode
{
    uint64_t position = 0;
    uint64_t length = 0;
};

SmStartCode FindStartCode(const uint8_t* p, uint64_t n)
{
    // The lengths are unsigned, so without this check n - 4 would wrap around for a window of
    // fewer than four bytes.
    if (n >= 4)
    {
        uint64_t i = 0;
        while (i <= n - 4)
        {
            if (p[i] == 0 && p[i + 1] == 0)
            {
                if (p[i + 2] == 1)
                    return {i, 3};
                if (p[i + 2] == 0 && p[i + 3] == 1)
                    return {i, 4};
            }
            if (n - i < ZeroPairSearchThreshold)
            {
                ++i;
                continue;
            }
            // No start code begins before the next zero pair.
            const int64_t index = FindZeroBytePair(p + i + 1, n - i - 1);
            if (index < 0)
                break;
            // The search began at p + i + 1, so its index counts from there: with i = 10 and index
            // 4 the scan resumes at 15.
            i += 1 + static_cast<uint64_t>(index);
        }
    }
    // The scan stops four bytes before the end; a three-byte code may still end the window.
    if (n >= 3 && p[n - 3] == 0 && p[n - 2] == 0 && p[n - 1] == 1)
        return {n - 3, 3};
    return {};
}
} // namespace

CmVideoUnitStreamSplitterH264::CmVideoUnitStreamSplitterH264()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

bool CmVideoUnitStreamSplitterH264::FindVideoUnit(const uint8_t* buffer, uint64_t size, SmVideoUnitSplitResult& result)
{
    return FindNALUnit(buffer, size, result);
}

bool CmVideoUnitStreamSplitterH264::FindNALUnit(const uint8_t* buffer, uint64_t size, SmVideoUnitSplitResult& result)
{
    result = SmVideoUnitSplitResult();
    if (buffer == nullptr || size == 0)
        throw NmError::CmIntegrityError(
            QM_LOCATION, "Invalid source data for finding H.264 video unit (NULL and/or zero-length)", 3);
    const SmStartCode first = FindStartCode(buffer, size);
    if (first.length == 0)
        return true;
    const uint64_t afterFirst = first.position + first.length;
    const SmStartCode next = FindStartCode(buffer + afterFirst, size - afterFirst);
    result.offset = first.position;
    result.more = next.length != 0;
    // For 00 00 01 65 AA BB 00 00 01, afterFirst is 3 and next.position is 3, so the length is 3 +
    // 3 - 0 = 6.
    result.length = (result.more ? afterFirst + next.position : size) - first.position;
    return true;
}
} // namespace NmMediaProcessing
