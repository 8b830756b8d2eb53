/*
 * Keeps a stream's statistics as text in a map whose keys come from one fixed table. Queue sizes
 * and frame sizes are first gathered as numbers in members, and the text is rewritten from them
 * when a figure changes or a key frame completes a group. Resetting clears those numbers but not
 * the text, so a reader sees the last figures until new ones arrive. After construction, each
 * public operation takes the one lock shared by all loggers, and the private lookup relies on its
 * caller holding it.
 */
#include "Toolkits/Renderer/DiagnosticsLogger.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Renderer/DiagnosticsKeyInfo.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace NmToolkit
{
namespace
{
struct SmKey
{
    const char* name;
    // The text shown until the first write. It may have a decimal point that later values lack:
    // "0.0" increased by 3 becomes "3".
    const char* initialValue;
    uint32_t valueType;
    const char* description;
};

// Every key reports this same category.
constexpr uint32_t Category = 3;

constexpr SmKey Keys[] = {
    {"Lost frames", "0.0", 2, "Total number of frames that have been lost before they could be decoded."},
    {"Render queue overflow count", "0.0", 2,
     "Total number of frames that have been dropped after decoding because they expired before being requested."},
    {"Render queue underflow count", "0.0", 2,
     "The amount of requested video frames which were not already cached when asked for."},
    {"Render queue min size", "-1", 1, "Smallest size of the buffer of decoded frames."},
    {"Render queue max size", "0", 1, "Largest size of the buffer of decoded frames."},
    {"Render queue avg size", "0.0", 1, "Average size of the buffer of decoded frames."},
    {"Last GOP length", "0.0", 2, "Last GOP Size"},
    {"Last GOP bitrate (Kbit/s)", "0.0", 2, "Last GOP Bitrate"},
    {"GPU Name", "", 0, "GPU Name"},
    {"GPU PCI", "", 0, "GPU PCI"},
};
} // namespace

NmThread::CmCriticalSection& DiagnosticsLoggerLock()
{
    // Built on the first call. C++ lets one thread build a local static while others wait, so the
    // lock needs no guard of its own.
    static NmThread::CmCriticalSection lock("renderer diagnostics");
    return lock;
}

CmDiagnosticsLogger::CmDiagnosticsLogger()
{
    // No lock is needed, as no other thread can know the object yet. Every key is entered here, so
    // later writes by name replace a value and never add a key.
    for (const SmKey& key : Keys)
        m_values[key.name] = key.initialValue;
}

// Returns a reference into the map, so the caller must hold the lock for as long as it uses it. An
// unknown key throws instead of being added, and `location` makes the error point to the calling
// method.
std::string& CmDiagnosticsLogger::Value(const std::string& key, const std::string& location)
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        throw NmError::CmError(location,
                               "Throwing an out of range exception because the following key does not exist: " + key);
    return found->second;
}

void CmDiagnosticsLogger::IncreaseValue(const std::string& key, uint64_t amount)
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    std::string& value = Value(key, QM_LOCATION);
    // strtoll stops at the first character that is not part of an integer, so "0.0" reads as 0.
    value = std::to_string(std::strtoll(value.c_str(), nullptr, 10) + static_cast<int64_t>(amount));
}

void CmDiagnosticsLogger::SetValue(const std::string& key, const std::string& value)
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    Value(key, QM_LOCATION) = value;
}

void CmDiagnosticsLogger::SetValue(const std::string& key, uint32_t value)
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    Value(key, QM_LOCATION) = std::to_string(value);
}

void CmDiagnosticsLogger::OnRenderQueueSize(int32_t size)
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    // -1 means no size since the last reset. Without that test, no real size would ever be below
    // it.
    if (m_queueMinimum == -1 || size < m_queueMinimum)
    {
        m_queueMinimum = size;
        m_values["Render queue min size"] = std::to_string(size);
    }
    if (size > m_queueMaximum)
    {
        m_queueMaximum = size;
        m_values["Render queue max size"] = std::to_string(size);
    }
    // The max avoids dividing by zero before the first sample. Means are whole numbers: after
    // sizes 3 and 4 the mean is 7 / 2 = 3, unchanged, so the text is not rewritten.
    const int32_t oldAverage = m_queueSum / std::max(m_queueSamples, 1);
    m_queueSum += size;
    ++m_queueSamples;
    const int32_t newAverage = m_queueSum / m_queueSamples;
    if (newAverage != oldAverage)
        m_values["Render queue avg size"] = std::to_string(newAverage);
}

void CmDiagnosticsLogger::OnFrameStatistics(bool isKeyFrame, uint32_t size, const NmTimeStamp::CmTimeStamp& time)
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    if (isKeyFrame)
    {
        const auto length = static_cast<uint32_t>(m_frameSizes.size());
        int64_t duration = 0;
        // Time 0 means that no key frame has come yet. Frames before the first one count towards
        // the length but give no duration.
        if (m_lastKeyFrameTime != NmTimeStamp::CmTimeStamp::FromTicks(0) && length >= 1)
        {
            // A group of one has no later frame, and m_lastFrameTime would belong to an older
            // group, so it ends at the new key frame.
            const NmTimeStamp::CmTimeStamp& end = length == 1 ? time : m_lastFrameTime;
            // Time running backwards counts as no duration, which keeps the earlier bit rate and
            // avoids a division by zero below.
            duration = end < m_lastKeyFrameTime ? 0 : (end - m_lastKeyFrameTime).GetMilliseconds();
        }
        m_lastKeyFrameTime = time;
        if (length >= 1 && duration != 0)
        {
            const uint64_t bytes = std::accumulate(m_frameSizes.begin(), m_frameSizes.end(), uint64_t{0});
            // Bytes per millisecond times 8 is kbit/s. The division comes first and drops its
            // remainder: 1250 bytes over 100 ms give 12 * 8 = 96, not 100.
            m_lastGopBitRate = static_cast<uint32_t>(bytes / static_cast<uint64_t>(duration) * 8);
        }
        m_lastGopLength = length;
        m_values["Last GOP length"] = std::to_string(m_lastGopLength);
        m_values["Last GOP bitrate (Kbit/s)"] = std::to_string(m_lastGopBitRate);
        m_frameSizes.clear();
    }
    else
        m_lastFrameTime = time;
    // A key frame is added after the clearing, so it is the first frame of the new group and not
    // the last of the old one.
    m_frameSizes.push_back(size);
}

void CmDiagnosticsLogger::OnGpuInformation(const std::string& name, const std::string& pciLocation)
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    m_values["GPU Name"] = name;
    m_values["GPU PCI"] = pciLocation;
}

std::map<std::string, std::string> CmDiagnosticsLogger::GetValues() const
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    return m_values;
}

void CmDiagnosticsLogger::ResetMeasurements()
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    // The frame sizes and times are left alone, so a group in progress is still measured whole at
    // its next key frame.
    m_queueMinimum = -1;
    m_queueMaximum = 0;
    m_queueSum = 0;
    m_queueSamples = 0;
    m_lastGopLength = 0;
    m_lastGopBitRate = 0;
}

const ImRendererToolkit::diagnostics_keys_t& CmDiagnosticsLogger::GetKeyInfos()
{
    NmThread::CmCriticalSectionScope scope(DiagnosticsLoggerLock(), true);
    // The key map points into this one. Entries of a std::map do not move when others are added,
    // so the pointers stay valid.
    static std::map<std::string, CmDiagnosticsKeyInfo> infos;
    static ImRendererToolkit::diagnostics_keys_t keys;
    // Filled once, under the lock, and never changed afterwards, so callers can read the returned
    // map without the lock.
    if (keys.empty())
    {
        for (const SmKey& key : Keys)
        {
            CmDiagnosticsKeyInfo& info =
                infos.try_emplace(key.name, key.valueType, Category, key.description).first->second;
            keys[key.name] = &info;
        }
    }
    return keys;
}
} // namespace NmToolkit
