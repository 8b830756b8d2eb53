/*
 * Reads a package's format, payload and time on demand. The first getter parses the package under
 * the lock and stores the results; later getters return the stored values. A null m_data means
 * nothing is parsed yet, and Skip sets it back to null so that the next getter parses again with
 * the new total.
 */
#include "Toolkits/Audio/AudioPackageInfo.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawAudioByteDataAccess.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"

#include <algorithm>
#include <cmath>

namespace NmToolkit
{
// Nothing is checked here: an empty or malformed package shows up at the first getter.
CmAudioPackageInfo::CmAudioPackageInfo(std::shared_ptr<ImData> package)
    : m_package(std::move(package))
{
}

void CmAudioPackageInfo::ParseIfNeeded()
{
    if (m_data == nullptr)
        ParseData();
}

void CmAudioPackageInfo::ParseData()
{
    if (!m_package)
        throw NmError::CmIntegrityError(QM_LOCATION, "Empty audio package.", 1);
    const ImMediaData* element = nullptr;
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(m_package.get()))
    {
        const std::vector<ImMediaData*> elements = vector->GetMediaData();
        if (elements.empty())
            throw NmError::CmIntegrityError(QM_LOCATION, "Empty audio package.", 1);
        // The pointer stays valid after the local list is gone, because the media vector owns its
        // elements and m_package keeps it alive.
        element = elements.front();
    }
    else
        element = dynamic_cast<const ImMediaData*>(m_package.get());
    if (element == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Not an audio package.", 1);

    const NmGenericByteData::CmGenericByteData packet(element->GetDataPointer(), element->GetDataSize());
    const NmGenericByteData::CmRawAudioByteDataAccess access(packet);
    // The checks come before the first member is written, so a refused package leaves m_data null
    // and the next getter throws again.
    if (access.m_payload == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Not an audio package.", 1);

    m_channels = access.m_channelCount;
    m_samplingRate = access.m_samplingRate;
    m_bitsPerSample = access.m_bitsPerSample;
    m_codec = access.m_codec;
    // Rounded half away from zero; a skip past the payload leaves nothing.
    const double skipSamples = std::round(static_cast<double>(m_skip) * 0.001 * static_cast<double>(m_samplingRate));
    // The bytes of one sample across the channels. Skipping in these units keeps the channels
    // aligned: 15 ms at 8000 Hz is 120 samples, and with 16 bits and two channels that is 120 * 4
    // = 480 bytes.
    const uint64_t frameBytes = (m_bitsPerSample / 8) * m_channels;
    const double skipBytes = static_cast<double>(frameBytes) * skipSamples;
    // Compared as floating point first, since converting a double too large for uint64_t is
    // undefined. A skip as long as the payload or longer is cut to the payload's size, which
    // leaves a size of 0.
    const uint64_t skip = skipBytes >= static_cast<double>(access.m_payloadSize)
                              ? access.m_payloadSize
                              : std::min(access.m_payloadSize, frameBytes * static_cast<uint64_t>(skipSamples));
    m_data = access.m_payload + skip;
    m_dataSize = access.m_payloadSize - skip;
    // The packet's own time; skipped milliseconds are not added to it.
    m_timeStamp = access.GetTimeStamp().GetMilliseconds();
}

const uint8_t* CmAudioPackageInfo::GetData()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ParseIfNeeded();
    return m_data;
}

uint64_t CmAudioPackageInfo::GetChannels()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ParseIfNeeded();
    return m_channels;
}

uint64_t CmAudioPackageInfo::GetSamplingRate()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ParseIfNeeded();
    return m_samplingRate;
}

uint64_t CmAudioPackageInfo::GetBitsPerSample()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ParseIfNeeded();
    return m_bitsPerSample;
}

uint64_t CmAudioPackageInfo::GetDataSize()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ParseIfNeeded();
    return m_dataSize;
}

std::string CmAudioPackageInfo::GetCodecName()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ParseIfNeeded();
    // The stored codec number is turned into a name on each call.
    return NmMediaProcessing::GetAudioCodecName(m_codec);
}

void CmAudioPackageInfo::Skip(uint64_t milliseconds)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Skips add up and count from the start of the payload: 20 ms and then 30 ms drop the first 50
    // ms.
    m_skip += milliseconds;
    m_data = nullptr;
}

int64_t CmAudioPackageInfo::GetTimeStamp()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ParseIfNeeded();
    return m_timeStamp;
}
} // namespace NmToolkit
