#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <array>
#include <cstdint>
#include <string>

namespace NmDatabase
{
enum EmEventSeverity : uint32_t
{
    EventSeverityInfo = 0,
    EventSeverityWarning = 1,
    EventSeverityError = 2,
    EventSeverityFatal = 3,
    // Diagnostics for the log of a filtered listener only; an unfiltered client never sees them.
    EventSeverityInternal = 4,
};

// One thing that happened inside the database, as its listeners and the event log receive it.
// Ids are grouped by thousands; each poster owns its ids. For table events the second name is the
// table's name.
struct SmEvent
{
    // Id 0, severity 0, "Undefined event", the current time.
    SmEvent();
    SmEvent(uint32_t eventId, uint32_t severity, std::string text);
    // The time is taken after the texts are copied.
    SmEvent(uint32_t eventId, uint32_t severity, std::string text, std::string path, std::string name1,
            std::string name2, std::string name3, std::string name4);

    uint32_t m_eventId = 0;
    uint32_t m_severity = 0;
    NmTimeStamp::CmTimeStamp m_time;
    std::string m_text;
    std::string m_path;
    std::array<std::string, 4> m_names;
};

// "INFO", "WARNING", "ERROR", "FATAL ERROR", "INTERNAL"; "INFO" for any other value.
const char* GetSeverityName(uint32_t severity);

// A copy whose text ends in "(elapsed: 1.23 s)", the milliseconds given in seconds.
SmEvent AppendElapsedTime(const SmEvent& event, uint64_t elapsedMilliseconds);
// A copy whose text ends in "(not deleted, evidence locked)".
SmEvent AppendNotDeleted(const SmEvent& event);
} // namespace NmDatabase
