#include "Primitives/GenericByteData/StreamPacketBody.h"

#include "Primitives/TimeStamp/TimeStamp.h"

#include <algorithm>
#include <limits>

namespace NmGenericByteData
{
NmTimeStamp::CmTimeStamp TimeFromField(uint64_t milliseconds)
{
    // Counts past the signed range are too large for a stamp as well; the stamp's constructor
    // refuses them with its own error.
    return NmTimeStamp::CmTimeStamp(
        static_cast<int64_t>(std::min<uint64_t>(milliseconds, std::numeric_limits<int64_t>::max())));
}

NmTimeStamp::CmTimeStamp SmStreamPacketBody::GetTime() const
{
    return TimeFromField(timeField);
}
} // namespace NmGenericByteData
