/*
 * Works out an audio package's playing time from its packet, and its end time from its stamps or,
 * failing those, from that playing time.
 */
#include "Toolkits/Audio/AudioPackageTime.h"

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

namespace NmToolkit
{
NmTimeStamp::CmTimeSpan AudioPackageDuration(const ImData& package)
{
    const NmGenericByteData::CmGenericAudioStreamDataPacket packet(package.GetDataPointer(), package.GetDataSize());
    return packet.GetDuration();
}

int64_t AudioPackageEnd(const ImData& package)
{
    const int64_t begin = package.GetBeginTimeStamp();
    const int64_t end = package.GetEndTimeStamp();
    // Any difference counts, even an end before the begin; the packet is parsed only when both are
    // equal.
    if (begin != end)
        return end;
    return begin + AudioPackageDuration(package).GetMilliseconds();
}
} // namespace NmToolkit
