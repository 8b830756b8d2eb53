#pragma once

#include "Database/Core/Event.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace NmDatabase
{
class ImEventSink;

// The progress events (id 2028) of a bank's table-integrity analysis: one at every new tenth of
// the tables and one whenever more than 60 s passed since the last, so a long analysis shows it
// is alive. Small banks and suppressed loads report nothing. Belongs to the loading thread.
struct SmTableAnalysisProgress
{
    static constexpr uint32_t EventId = 2028;
    static constexpr int64_t QuietNanoseconds = 60'000'000'000;

    // Builds the event from its id and text (the caller adds its names and severity).
    using event_maker_t = std::function<SmEvent(uint32_t eventId, const std::string& text)>;

    // Any `suppress` other than 0 turns reporting off.
    SmTableAnalysisProgress(uint64_t total, ImEventSink& sink, event_maker_t eventMaker, uint64_t smallestTotal,
                            uint32_t suppress);

    // Counts one table done and posts "Analyzing table integrity 8% complete (1/13)." when due.
    void Step();

    uint64_t m_total;
    uint64_t m_count = 0;
    std::set<uint32_t> m_due;
    ImEventSink& m_sink;
    int64_t m_lastReport;
    event_maker_t m_eventMaker;
    uint64_t m_smallestTotal;
    uint32_t m_suppress;
};
} // namespace NmDatabase
