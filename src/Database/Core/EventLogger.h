#pragma once

#include "Database/Core/EventListener.h"
#include "Database/Core/Logger.h"
#include "Primitives/Log/Log.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

namespace NmDatabase
{
// The database server's log settings: no log when the directory is empty. Trace lines are
// written only with trace mode 1, for the flags listed as decimal numbers separated by ",".
struct SmLogSettings
{
    std::string m_directory;
    std::string m_baseName;
    uint32_t m_maximumFiles = 0;
    uint64_t m_maximumFileSize = 0;
    uint32_t m_traceMode = 0;
    std::string m_traceFlags;
};

// Writes the server's events and log calls into its rolling log files. Until Open, and after
// Close, it writes nothing. A failure to write an entry is dropped: logging never fails the
// operation that logs. Any thread may log; events of severity 4 stay out of the log.
class CmEventLogger : public ImEventListener, public ILogger
{
public:
    CmEventLogger();
    virtual ~CmEventLogger();
    CmEventLogger(const CmEventLogger&) = delete;
    CmEventLogger& operator=(const CmEventLogger&) = delete;

    // Opens the log (errors of the log pass on), then applies the trace settings. A flag text
    // that does not parse logs one error line and enables no flag.
    void Open(const SmLogSettings& settings);
    void Close();

    void OnEvent(const SmEvent& event) override;
    void OnRemoved() override {}

    void LogInfo(const std::string& text) override;
    void LogWarning(const std::string& text) override;
    void LogError(const std::string& text) override;
    void LogFatal(const std::string& text) override;
    void LogTrace(uint16_t traceFlag, const std::string& text) override;
    bool IsTraceEnabled(uint16_t traceFlag) override;

private:
    void ApplyTraceSettings(uint32_t traceMode, const std::string& traceFlags);
    void Write(const char* levelText, const std::string& text);

    std::atomic<bool> m_open{false};
    NmLog::CmLog m_log;
    NmThread::CmCriticalSection m_traceLock; // guards the trace mode and flags
    uint32_t m_traceMode = 0;
    std::set<uint16_t> m_traceFlags;
};
} // namespace NmDatabase
