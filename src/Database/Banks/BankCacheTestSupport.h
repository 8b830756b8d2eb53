/*
 * An event sink for tests that stores what it is given instead of passing it on. Events and log
 * lines go into separate lists under one mutex, so their order relative to each other is not kept,
 * and a line does not tell its level.
 */
#pragma once

#include "Database/Core/EventSink.h"

#include <mutex>
#include <string>
#include <vector>

namespace NmDatabase::NmBankCacheTest
{
// Keeps every event and every logged line, from any thread.
class CmRecordingSink : public ImEventSink
{
public:
    void PostEvent(const SmEvent& event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    void LogInfo(const std::string& text) override { Keep(text); }
    void LogWarning(const std::string& text) override { Keep(text); }
    void LogError(const std::string& text) override { Keep(text); }
    void LogFatal(const std::string& text) override { Keep(text); }
    // Trace text is dropped, in keeping with IsTraceEnabled answering false.
    void LogTrace(uint16_t, const std::string&) override {}
    bool IsTraceEnabled(uint16_t) override { return false; }

    // Returns a copy made under the lock, so a test can walk through it while other threads still
    // post.
    std::vector<SmEvent> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    void Keep(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    }

    std::mutex m_mutex;
    std::vector<SmEvent> m_events;
    std::vector<std::string> m_lines;
};
} // namespace NmDatabase::NmBankCacheTest
