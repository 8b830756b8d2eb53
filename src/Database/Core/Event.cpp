#include "Database/Core/Event.h"

#include <cstdio>

namespace NmDatabase
{
SmEvent::SmEvent()
    : SmEvent(0, EventSeverityInfo, "Undefined event")
{
}

SmEvent::SmEvent(uint32_t eventId, uint32_t severity, std::string text)
    : SmEvent(eventId, severity, std::move(text), {}, {}, {}, {}, {})
{
}

SmEvent::SmEvent(uint32_t eventId, uint32_t severity, std::string text, std::string path, std::string name1,
                 std::string name2, std::string name3, std::string name4)
    : m_eventId(eventId)
    , m_severity(severity)
    , m_text(std::move(text))
    , m_path(std::move(path))
    , m_names{std::move(name1), std::move(name2), std::move(name3), std::move(name4)}
{
    m_time.SetCurrentTime();
}

const char* GetSeverityName(uint32_t severity)
{
    switch (severity)
    {
    case EventSeverityWarning: return "WARNING";
    case EventSeverityError: return "ERROR";
    case EventSeverityFatal: return "FATAL ERROR";
    case EventSeverityInternal: return "INTERNAL";
    default: return "INFO";
    }
}

SmEvent AppendElapsedTime(const SmEvent& event, uint64_t elapsedMilliseconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "(elapsed: %.2f s)", static_cast<double>(elapsedMilliseconds) / 1000.0);
    SmEvent copy = event;
    copy.m_text += text;
    return copy;
}

SmEvent AppendNotDeleted(const SmEvent& event)
{
    SmEvent copy = event;
    copy.m_text += "(not deleted, evidence locked)";
    return copy;
}
} // namespace NmDatabase
