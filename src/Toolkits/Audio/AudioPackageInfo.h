#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/AudioInformation.h"
#include "Toolkits/Framework/Core/Data.h"

#include <memory>

namespace NmToolkit
{
// The caller's view of one audio package: a raw audio stream packet, a single packet, a multi
// packet (its first audio part) or a media vector (its first element). It keeps the package for
// as long as the caller keeps it. Getters may run on any thread; a malformed package makes them
// throw NmError::CmIntegrityError with code 1.
class CmAudioPackageInfo : public ImAudioToolkit::ImAudioInformation
{
public:
    explicit CmAudioPackageInfo(std::shared_ptr<ImData> package);

    const uint8_t* GetData() override;
    uint64_t GetChannels() override;
    uint64_t GetSamplingRate() override;
    uint64_t GetBitsPerSample() override;
    uint64_t GetDataSize() override;
    std::string GetCodecName() override;
    void Skip(uint64_t milliseconds) override;
    int64_t GetTimeStamp() override;

private:
    // With the lock held; parses when nothing is parsed yet.
    void ParseIfNeeded();
    void ParseData();

    std::shared_ptr<ImData> m_package;
    uint64_t m_channels = 0;
    uint64_t m_samplingRate = 0;
    uint64_t m_bitsPerSample = 0;
    uint64_t m_dataSize = 0;
    int64_t m_timeStamp = 0;
    uint32_t m_codec = 0;
    const uint8_t* m_data = nullptr;
    uint64_t m_skip = 0;
    NmThread::CmCriticalSection m_lock;
};
} // namespace NmToolkit
