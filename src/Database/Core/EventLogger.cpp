#include "Database/Core/EventLogger.h"

#include "Primitives/Common/Error.h"
#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <stdexcept>

namespace NmDatabase
{
CmEventLogger::CmEventLogger() = default;

CmEventLogger::~CmEventLogger()
{
    Close();
}

void CmEventLogger::Open(const SmLogSettings& settings)
{
    // The log keeps the days it is told to; the database's file count is that number.
    m_log.Open(NmFile::CmDirectory(settings.m_directory), settings.m_baseName, settings.m_maximumFiles,
               settings.m_maximumFileSize);
    m_open = true;
    ApplyTraceSettings(settings.m_traceMode, settings.m_traceFlags);
}

void CmEventLogger::Close()
{
    if (m_open.exchange(false))
        m_log.Close();
}

void CmEventLogger::ApplyTraceSettings(uint32_t traceMode, const std::string& traceFlags)
{
    NmThread::CmCriticalSectionScope scope(m_traceLock, true);
    m_traceMode = traceMode;
    m_traceFlags.clear();
    if (traceMode == 0 || traceFlags.empty())
        return;
    size_t begin = 0;
    while (true)
    {
        const size_t comma = traceFlags.find(',', begin);
        const std::string part =
            traceFlags.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        try
        {
            m_traceFlags.insert(static_cast<uint16_t>(std::stoi(part)));
        }
        catch (const std::exception& error)
        {
            m_traceFlags.clear();
            Write("ERROR", "unable to parse trace flags" + traceFlags + error.what());
            return;
        }
        if (comma == std::string::npos)
            return;
        begin = comma + 1;
    }
}

void CmEventLogger::Write(const char* levelText, const std::string& text)
{
    if (!m_open)
        return;
    try
    {
        m_log.AddLogEntry(levelText, text);
    }
    catch (const NmError::CmError&)
    {
        // A full disk or a removed folder must not fail what the database was doing.
    }
}

void CmEventLogger::OnEvent(const SmEvent& event)
{
    if (event.m_severity != EventSeverityInternal)
        Write(GetSeverityName(event.m_severity), event.m_text);
}

void CmEventLogger::LogInfo(const std::string& text)
{
    Write("INFO", text);
}

void CmEventLogger::LogWarning(const std::string& text)
{
    Write("WARNING", text);
}

void CmEventLogger::LogError(const std::string& text)
{
    Write("ERROR", text);
}

void CmEventLogger::LogFatal(const std::string& text)
{
    Write("FATAL", text);
}

void CmEventLogger::LogTrace(uint16_t traceFlag, const std::string& text)
{
    if (IsTraceEnabled(traceFlag))
        Write("TRACE", text);
}

bool CmEventLogger::IsTraceEnabled(uint16_t traceFlag)
{
    NmThread::CmCriticalSectionScope scope(m_traceLock, true);
    return m_traceMode == 1 && m_traceFlags.count(traceFlag) > 0;
}
} // namespace NmDatabase
