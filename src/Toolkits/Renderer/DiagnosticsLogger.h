#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace NmToolkit
{
// The statistics of one source's stream, each value kept as text under a fixed key: lost frames,
// render queue behaviour, the last group of pictures' length and bit rate, the decoding GPU. The
// source renderer and its image queues feed it; once a second the composite renderer copies the
// values out and resets the running measurements. Every logger of the process shares one lock,
// so any thread may call any operation.
class CmDiagnosticsLogger
{
public:
    CmDiagnosticsLogger();
    virtual ~CmDiagnosticsLogger() = default;

    // The key's value read as an integer (text that is none reads 0), plus `amount`. A key the
    // logger lacks throws NmError::CmError, as do both SetValue.
    void IncreaseValue(const std::string& key, uint64_t amount);
    void SetValue(const std::string& key, const std::string& value);
    void SetValue(const std::string& key, uint32_t value);

    // Minimum, maximum and mean of the render queue's sizes since the last reset.
    void OnRenderQueueSize(int32_t size);
    // At each key frame, the completed group of pictures' length and bit rate (kbit/s, from its
    // bytes over the time from its key frame to its last frame).
    void OnFrameStatistics(bool isKeyFrame, uint32_t size, const NmTimeStamp::CmTimeStamp& time);
    void OnGpuInformation(const std::string& name, const std::string& pciLocation);

    std::map<std::string, std::string> GetValues() const;
    // Starts the queue measurements and the GOP figures again; the values stay as they are, so
    // counters stay totals.
    void ResetMeasurements();

    // The description of every key, built on first use and kept for the process's life.
    static const ImRendererToolkit::diagnostics_keys_t& GetKeyInfos();

private:
    std::string& Value(const std::string& key, const std::string& location);

    std::map<std::string, std::string> m_values;
    int32_t m_queueMinimum = -1;
    int32_t m_queueMaximum = 0;
    int32_t m_queueSum = 0;
    int32_t m_queueSamples = 0;
    std::vector<uint32_t> m_frameSizes; // of the group in progress, key frame first
    NmTimeStamp::CmTimeStamp m_lastKeyFrameTime = NmTimeStamp::CmTimeStamp::FromTicks(0);
    NmTimeStamp::CmTimeStamp m_lastFrameTime = NmTimeStamp::CmTimeStamp::FromTicks(0);
    uint32_t m_lastGopLength = 0;
    uint32_t m_lastGopBitRate = 0;
};

// The lock of every logger and of the key descriptions; built when the library is loaded.
NmThread::CmCriticalSection& DiagnosticsLoggerLock();
} // namespace NmToolkit
